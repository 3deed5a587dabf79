// The render loop: plays the song's events into a resumed plug-in block by block, as a
// sequencer does, and streams the plug-in's output into the audio file, then keeps going
// after the song's end until the sound has died away or the tail's cap is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "event_schedule.h"

struct AudioOutput;
struct HostedPlugin;

struct RenderSettings {
  int32_t rate = 44100;
  int32_t block = 512;
  double tail_cap_seconds = 10.0;
  bool integer_output = true;  // the file clips at full scale; count what goes beyond
};

struct RenderStats {
  int64_t frames = 0;      // frames written to the file
  float peak = 0.0f;       // largest magnitude written
  int64_t clipped = 0;     // samples beyond full scale in an integer file
  int64_t non_finite = 0;  // NaN or infinite samples from the plug-in, written as 0
};

// The tail ends once every output channel has stayed below −90 dBFS for 100 ms.
inline constexpr float kSilenceLevel = 3.1622777e-5f;
inline constexpr int32_t kSilenceDivisor = 10;  // the quiet stretch is rate / 10 frames

// Frames the render will at most produce: the song and the full tail.
int64_t render_max_frames(const SongEvents& song, const RenderSettings& settings);

// Called after every block with the frames done so far.
using RenderProgress = std::function<void(int64_t frames_done)>;

// Renders into `out` (channels of the file = its `channels`). The plug-in must be resumed.
bool render_song(HostedPlugin& plugin, const SongEvents& song, const RenderSettings& settings, AudioOutput& out,
                 RenderStats& stats, std::string& error, const RenderProgress& progress);
