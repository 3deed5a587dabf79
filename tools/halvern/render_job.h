// One song rendered into one audio file: read the song, open and set up an instrument of
// its own, render, set the level (a gain, or a peak normalised in a second pass over the
// float render), write the file, and say how it went. Several jobs may run at once on
// separate threads; each has its own instrument and its own file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio_output.h"
#include "instrument.h"
#include "render_song.h"

// What every file of one `halvern render` shares.
struct RenderRequest {
  std::string plugin;
  InstrumentSetup setup;
  double tail = 10.0;
  AudioFormat format = AudioFormat::wav24;
  float gain = 1.0f;          // linear
  bool normalize = false;     // scale so that the peak lands on normalize_peak
  float normalize_peak = 0.0f;
  Dither dither = Dither::none;
};

struct RenderResult {
  bool ok = false;
  std::string error;                  // one line, without the "halvern: " prefix
  std::vector<std::string> warnings;  // likewise
  std::string summary;                // "OUT: 22.19 s of audio (...) rendered in ..."
  double audio_seconds = 0.0;
};

// Renders `song` ("-" is stdin) into `output` ("-" is stdout). Nothing is left under the
// output's name when it fails.
RenderResult render_job(const RenderRequest& request, const std::string& song, const std::string& output,
                        const std::function<void(double song_seconds, int64_t frames)>& progress);
