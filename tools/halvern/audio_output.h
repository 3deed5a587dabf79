// The rendered audio file: written to a temporary file beside the target and renamed over
// it only when every frame has been written and the file closed cleanly, so an interrupted
// or failed render never leaves a half-written file under the name the user asked for.
#pragma once

#include <cstdint>
#include <string>

#include <sndfile.h>

enum class AudioFormat { wav16, wav24, wav_float, flac };

// "wav16", "wav24", "float" or "flac".
bool audio_format_parse(const std::string& text, AudioFormat& out);
// From the output's extension: .wav gives 24-bit WAV, .flac 24-bit FLAC (case ignored).
bool audio_format_from_path(const std::string& path, AudioFormat& out);
const char* audio_format_text(AudioFormat format);  // "24-bit WAV" ...
// Whether the format stores samples as integers, which clip at full scale.
bool audio_format_is_integer(AudioFormat format);
// The most frames a file of this format can hold with `channels` channels.
int64_t audio_format_max_frames(AudioFormat format, int channels);

struct AudioOutput {
  SNDFILE* file = nullptr;
  std::string final_path;
  std::string temp_path;
  int channels = 0;

  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();  // discards the temporary file unless committed
};

// Creates the temporary file. On failure returns false with a message naming the path.
bool audio_output_open(AudioOutput& out, const std::string& path, AudioFormat format, int rate,
                       int channels, std::string& error);
// Appends interleaved frames.
bool audio_output_write(AudioOutput& out, const float* interleaved, int64_t frames, std::string& error);
// Flushes, closes and renames the temporary file to the target.
bool audio_output_commit(AudioOutput& out, std::string& error);
// Closes and removes the temporary file.
void audio_output_discard(AudioOutput& out);
