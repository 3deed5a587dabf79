// The render loop: plays the song's events into a started instrument block by block, as a
// sequencer does, and streams its output, interleaved, to a sink (the audio file, or a
// spool for a second pass), then keeps going after the song's end until the sound has died
// away or the tail's cap is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "event_schedule.h"

struct Instrument;

struct RenderSettings {
  int32_t rate = 44100;
  int32_t block = 512;
  double tail_cap_seconds = 10.0;
  int channels = 2;  // channels written: the first one or two of the instrument's outputs
};

struct RenderStats {
  int64_t frames = 0;      // frames written to the file
  float peak = 0.0f;       // largest magnitude the instrument gave
  int64_t non_finite = 0;  // NaN or infinite samples from the plug-in, written as 0
};

// The tail ends once every output channel has stayed below −90 dBFS for 100 ms.
inline constexpr float kSilenceLevel = 3.1622777e-5f;
inline constexpr int32_t kSilenceDivisor = 10;  // the quiet stretch is rate / 10 frames

// Frames the render will at most produce: the song and the full tail.
int64_t render_max_frames(const SongEvents& song, const RenderSettings& settings);

// Called after every block with the frames done so far.
using RenderProgress = std::function<void(int64_t frames_done)>;

// Takes `frames` interleaved frames; false with `error` set stops the render.
using FrameSink = std::function<bool(const float* interleaved, int64_t frames, std::string& error)>;

// Renders the song into `sink`. The instrument must be started.
bool render_song(Instrument& instrument, const SongEvents& song, const RenderSettings& settings, const FrameSink& sink,
                 RenderStats& stats, std::string& error, const RenderProgress& progress);
