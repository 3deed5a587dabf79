// The rendered audio file. It goes through OutputFile, so it appears under the user's name
// only when every frame has been written and the file closed cleanly, and devices, FIFOs,
// sockets and stdout are written directly. WAV keeps its sizes in a header that is written
// last, so WAV for a target that cannot seek (a pipe, FIFO or socket) is built in an unnamed
// temporary file and copied there when complete; Sun AU and FLAC stream as they are rendered.
// Integer formats are rounded, with TPDF dither where asked for (see sample_quantize.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

#include "output_file.h"
#include "sample_quantize.h"

enum class AudioFormat { wav16, wav24, wav_float, flac, au };

// "wav16", "wav24", "float", "flac" or "au".
bool audio_format_parse(const std::string& text, AudioFormat& out);
// From the output's extension: .wav 24-bit WAV, .flac 24-bit FLAC, .au and .snd 24-bit Sun
// AU (case ignored). False for any other name.
bool audio_format_from_path(const std::string& path, AudioFormat& out);
const char* audio_format_text(AudioFormat format);  // "24-bit WAV" ...
// Whether the format stores samples as integers, which clip at full scale.
bool audio_format_is_integer(AudioFormat format);
int audio_format_bits(AudioFormat format);  // 16, 24, or 32 for float
// Whether the format can be written as it is rendered to a target that cannot seek.
bool audio_format_streams(AudioFormat format);
// The most frames a file of this format can hold with `channels` channels.
int64_t audio_format_max_frames(AudioFormat format, int channels);

struct AudioLevels {
  float gain = 1.0f;  // applied to every sample before it is stored
  Dither dither = Dither::none;
};

struct AudioOutput {
  OutputFile file;
  SNDFILE* sound = nullptr;
  int spool_fd = -1;  // WAV for a target that cannot seek: the file is built here first
  AudioFormat format = AudioFormat::wav24;
  int channels = 0;
  AudioLevels levels;
  Quantizer quantizer;
  std::vector<float> scaled;
  std::vector<int32_t> integers;

  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();  // discards the file unless committed
};

// Opens the output ("-" is stdout). On failure returns false with a message naming the path.
bool audio_output_open(AudioOutput& out, const std::string& path, AudioFormat format, int rate, int channels,
                       const AudioLevels& levels, std::string& error);
// Appends interleaved frames.
bool audio_output_write(AudioOutput& out, const float* interleaved, int64_t frames, std::string& error);
// Samples beyond full scale so far (integer formats).
inline int64_t audio_output_clipped(const AudioOutput& out) { return out.quantizer.clipped; }
// Finishes the file and puts it in place of the target.
bool audio_output_commit(AudioOutput& out, std::string& error);
// Closes and removes what was written.
void audio_output_discard(AudioOutput& out);
