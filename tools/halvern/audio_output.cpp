/*
 * Writes rendered sound through libsndfile, with the output file, the library handle and an
 * optional spool file held together in one AudioOutput. audio_output_open chooses the descriptor
 * the library writes to and sets up the quantizer, audio_output_write scales each block and hands
 * it over as floats or quantized integers, and audio_output_commit closes the library handle,
 * copies the spool if there is one and commits the file. Writes and the commit need the handle
 * that a successful open made. After a failed write the output stays open until
 * audio_output_discard or the destructor drops it.
 */
#include "audio_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The last dot counts only when it lies behind the last slash: "/out.d/take" has its dot at 4 and
// its slash at 6, so it gives "". Lowering covers A to Z alone and so does not depend on the
// locale.
std::string lower_extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

int sndfile_format(AudioFormat format) {
  switch (format) {
    case AudioFormat::wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case AudioFormat::wav_float: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case AudioFormat::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case AudioFormat::au: return SF_FORMAT_AU | SF_FORMAT_PCM_24;
  }
  return 0;
}

// libsndfile's own texts start "Error : " or "System error : "; the reason is what follows.
std::string library_reason(SNDFILE* f) {
  std::string text = sf_strerror(f);
  for (const char* prefix : {"System error : ", "Error : "})
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
  while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// A nonzero err, taken from errno, wins because it names the system's reason; otherwise the
// library's text is used. After a refused open out.sound is null, and sf_strerror then reports the
// last failed open.
std::string write_error(const AudioOutput& out, int err) {
  return err != 0 ? output_error(out.file.path, err) : "cannot write " + out.file.path + ": " + library_reason(out.sound);
}

// An unnamed file in the temporary folder, gone when closed.
int open_spool() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  // O_TMPFILE makes a file that never has a name, but not every file system supports it. The
  // fallback creates a named file and unlinks it at once, so it too lives only as long as its
  // descriptor.
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/halvern-XXXXXX";
  // mkostemp replaces the X's inside name itself, which is why the unlink below removes the right
  // file.
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool copy_spool(AudioOutput& out, std::string& error) {
  // Writing has left the offset somewhere behind the start, so the copy must rewind first or it
  // would lose the beginning of the file.
  if (lseek(out.spool_fd, 0, SEEK_SET) != 0) {
    error = output_error(out.file.path, errno);
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(out.spool_fd, buf, sizeof buf);
    // A read interrupted by a signal has moved no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = output_error(out.file.path, errno);
      return false;
    }
    if (n == 0) return true;
    if (!output_file_write(out.file, buf, static_cast<size_t>(n), error)) return false;
  }
}

void close_sound(AudioOutput& out) {
  // sf_close may still write the header through the spool's descriptor, so it comes before close.
  // Resetting both fields makes a second call do nothing, which the discard after a failed commit
  // relies on.
  if (out.sound) sf_close(out.sound);
  out.sound = nullptr;
  if (out.spool_fd >= 0) close(out.spool_fd);
  out.spool_fd = -1;
}

}  // namespace

// The match is exact, so "WAV16" is refused. On false, out keeps its earlier value.
bool audio_format_parse(const std::string& text, AudioFormat& out) {
  struct Name { const char* text; AudioFormat format; };
  constexpr Name kNames[] = {{"wav16", AudioFormat::wav16}, {"wav24", AudioFormat::wav24},
                             {"float", AudioFormat::wav_float}, {"flac", AudioFormat::flac},
                             {"au", AudioFormat::au}};
  for (const Name& n : kNames)
    if (text == n.text) {
      out = n.format;
      return true;
    }
  return false;
}

bool audio_format_from_path(const std::string& path, AudioFormat& out) {
  std::string ext = lower_extension(path);
  if (ext == "wav" || ext == "wave") out = AudioFormat::wav24;
  else if (ext == "flac") out = AudioFormat::flac;
  else if (ext == "au" || ext == "snd") out = AudioFormat::au;
  else return false;
  return true;
}

const char* audio_format_text(AudioFormat format) {
  switch (format) {
    case AudioFormat::wav16: return "16-bit WAV";
    case AudioFormat::wav24: return "24-bit WAV";
    case AudioFormat::wav_float: return "32-bit float WAV";
    case AudioFormat::flac: return "24-bit FLAC";
    case AudioFormat::au: return "24-bit Sun AU";
  }
  return "?";
}

bool audio_format_is_integer(AudioFormat format) { return format != AudioFormat::wav_float; }

int audio_format_bits(AudioFormat format) {
  return format == AudioFormat::wav16 ? 16 : format == AudioFormat::wav_float ? 32 : 24;
}

bool audio_format_streams(AudioFormat format) { return format == AudioFormat::flac || format == AudioFormat::au; }

int64_t audio_format_max_frames(AudioFormat format, int channels) {
  // WAV and AU count their bytes in 32 bits; keep a little room for the header.
  if (format == AudioFormat::flac) return int64_t{1} << 36;
  // For 24-bit stereo this is 4294963200 bytes / (3 * 2) = 715827200 frames. A channel count below
  // 1 is taken as 1, which keeps the divisor above zero.
  int64_t bytes = (int64_t{1} << 32) - 4096;
  return bytes / (int64_t{audio_format_bits(format) / 8} * std::max(channels, 1));
}

AudioOutput::~AudioOutput() { audio_output_discard(*this); }

bool audio_output_open(AudioOutput& out, const std::string& path, AudioFormat format, int rate, int channels,
                       const AudioLevels& levels, std::string& error) {
  // Drops whatever an earlier use left open, so one AudioOutput can be opened again.
  audio_output_discard(out);
  out.format = format;
  out.channels = channels;
  out.levels = levels;
  // A fresh quantizer keeps the clip count of an earlier file out of this one.
  out.quantizer = Quantizer{};
  out.quantizer.bits = audio_format_bits(format);
  out.quantizer.dither = levels.dither;
  if (!output_file_open(out.file, path, error)) return false;
  int fd = out.file.fd;
  if (!out.file.seekable && !audio_format_streams(format)) {
    out.spool_fd = open_spool();
    if (out.spool_fd < 0) {
      error = "cannot write " + path + ": no room for the temporary copy (" + plain_reason(errno) + ")";
      audio_output_discard(out);
      return false;
    }
    fd = out.spool_fd;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = sndfile_format(format);
  // Cleared so that a nonzero errno after a failure belongs to this call; write_error falls back
  // to the library's text when it is still 0.
  errno = 0;
  // SF_FALSE keeps the descriptor open after sf_close, which the commit needs to read the spool
  // back or to finish the output file.
  out.sound = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!out.sound) {
    error = write_error(out, errno);
    // libsndfile closes the descriptor of a refused open even when told not to; closing it
    // again could close a file that another thread has opened meanwhile.
    (fd == out.spool_fd ? out.spool_fd : out.file.fd) = -1;
    audio_output_discard(out);
    return false;
  }
  // Samples beyond full scale are held there, and the float format gets no PEAK chunk, whose time stamp would make equal renders differ.
  sf_command(out.sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_command(out.sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  return true;
}

bool audio_output_write(AudioOutput& out, const float* interleaved, int64_t frames, std::string& error) {
  if (frames <= 0) return true;
  // frames counts one sample per channel, so 512 stereo frames are 1024 values in the buffers.
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(out.channels);
  errno = 0;
  sf_count_t written = 0;
  if (out.format == AudioFormat::wav_float) {
    const float* data = interleaved;
    // At unity gain the caller's buffer goes to the library without a copy. The scaled and
    // integers vectors are members so that their memory is reused from block to block.
    if (out.levels.gain != 1.0f) {
      out.scaled.resize(n);
      for (size_t i = 0; i < n; ++i) out.scaled[i] = interleaved[i] * out.levels.gain;
      data = out.scaled.data();
    }
    written = sf_writef_float(out.sound, data, frames);
  } else {
    out.integers.resize(n);
    for (size_t i = 0; i < n; ++i) out.integers[i] = quantize(out.quantizer, interleaved[i] * out.levels.gain);
    // For 16 and 24-bit files sf_writef_int stores the upper bits of each 32-bit value, so
    // quantize has to deliver its result in those upper bits.
    written = sf_writef_int(out.sound, out.integers.data(), frames);
  }
  if (written != frames) {
    error = write_error(out, errno);
    return false;
  }
  return true;
}

bool audio_output_commit(AudioOutput& out, std::string& error) {
  errno = 0;
  // Only a seekable target written directly is synced; a spool is temporary, and a pipe has
  // nothing to sync.
  if (out.spool_fd < 0 && out.file.seekable) sf_write_sync(out.sound);
  int rc = sf_close(out.sound);
  // The handle is gone whatever sf_close returned. Clearing it keeps the discard below from
  // closing it twice, and the error text has to come from rc rather than from the handle.
  out.sound = nullptr;
  if (rc != 0) {
    error = errno != 0 ? output_error(out.file.path, errno) : "cannot write " + out.file.path + ": " + sf_error_number(rc);
    audio_output_discard(out);
    return false;
  }
  // The copy must follow sf_close, because only then does the spool hold the final WAV header.
  if (out.spool_fd >= 0 && !copy_spool(out, error)) {
    audio_output_discard(out);
    return false;
  }
  close_sound(out);
  return output_file_commit(out.file, error);
}

void audio_output_discard(AudioOutput& out) {
  close_sound(out);
  output_file_discard(out.file);
}
