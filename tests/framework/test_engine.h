// A recording stand-in for the synth: every operation of synth_api.h, observed by the
// framework's tests. It renders a constant into its outputs, records the pieces, the midi
// calls (with the frame position they arrive at), the parameter calls and the preparations,
// keeps a small bank of Patch records, and checks that no engine call on the audio side
// overlaps a preparation. Patch changes may overlap engine calls: the real synth hands its
// state over, so its audio side reads nothing a control call writes, and neither does this.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "patch/patch.h"

struct PluginCore;

inline constexpr float kRenderedSample = 0.5f;
inline constexpr int kTestParams = 42;
inline constexpr int kTestPrograms = 33;

struct MidiCall {
  uint8_t status;
  int16_t data1;
  int16_t data2;
  int64_t frame;  // frames rendered before the call
};

struct PrepareCall {
  float rate;
  int32_t block_size;
  float stored_rate;  // the core's sample_rate at the moment of the call
};

struct TestEngine {
  Patch bank[kTestPrograms];
  int32_t current;
  float params[kTestParams];
  int64_t frames_rendered;
  std::vector<int32_t> pieces;
  std::vector<MidiCall> midi;
  std::vector<PrepareCall> prepares;
  std::vector<int32_t> selected;
  int32_t set_param_calls;
  int32_t get_param_calls;
  int32_t state_loaded_calls;
  int32_t render_bits;  // what render and midi answer
  // When false, no recording (the stress test's audio thread runs long).
  bool record;
  std::atomic<int32_t> in_engine_call{0};
  std::atomic<int32_t> in_patch_change{0};
  std::atomic<int32_t> overlaps{0};
  volatile float sink;
};

// Set before constructing a plug-in: whether the next core_setup declares an editor, and
// whether it makes an engine at all.
extern bool test_engine_declares_editor;
extern bool test_engine_makes_engine;
extern uint8_t test_engine_channels;  // inputs and outputs the synth asks for

TestEngine& test_engine_of(PluginCore& core);
