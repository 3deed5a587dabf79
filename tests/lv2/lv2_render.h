// Renders one song through the VST 2 module and through the LV2 plug-in in the same blocks,
// so the tests can compare the two bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hosted_plugin.h"
#include "host/lv2_plugin.h"

struct SongEvent {
  int64_t at;  // frame of the song
  uint8_t status, d1, d2;
};

// A parameter set between blocks (VST 2) or a control port changed before a run (LV2).
struct ParamChange {
  int64_t at;  // a block's first frame
  int32_t index;
  float value;
};

struct Stereo {
  std::vector<float> left, right;
};

struct Play {
  std::vector<SongEvent> events;
  std::vector<ParamChange> params;
  int64_t frames;
  int32_t block;
};

// The built VST 2 module at rate, in program `program` (−1 keeps the start program).
Stereo render_vst(float rate, int32_t program, const Play& play);
// An open LV2 instance (its rate and block given to lv2_open).
Stereo render_lv2(Lv2Hosted& h, const Play& play);

// Points LV2_PATH at the test's install prefix (and the LV2 vocabularies of the system).
void use_installed_bundle();
// The LV2 plug-in from the installed bundle, found by its URI along LV2_PATH.
bool open_installed(Lv2Hosted& h, float rate, int32_t block);

// A two-second phrase: a chord, a melody, bends, pan, volume and the patch controllers,
// with events on odd frames and several in one frame.
std::vector<SongEvent> phrase(float rate);

bool same_bits(const Stereo& a, const Stereo& b);
float peak(const Stereo& s);
bool finite(const Stereo& s);
