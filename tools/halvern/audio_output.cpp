#include "audio_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of the render in progress, removed if the user interrupts it. A plain
// buffer, because the signal handler may use nothing else.
char g_pending[4096];

extern "C" void remove_pending_and_exit(int sig) {
  if (g_pending[0]) unlink(g_pending);
  _exit(128 + sig);
}

void watch_pending(const std::string& path) {
  if (path.size() >= sizeof g_pending) return;
  std::memcpy(g_pending, path.c_str(), path.size() + 1);
  struct sigaction sa{};
  sa.sa_handler = remove_pending_and_exit;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void forget_pending() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
  g_pending[0] = 0;
}

std::string lower_extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// ".NAME.part-PID" in the target's folder, so that the final rename stays on one file system.
std::string temp_path_for(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".part-" + std::to_string(getpid());
}

int sndfile_format(AudioFormat format) {
  switch (format) {
    case AudioFormat::wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case AudioFormat::wav_float: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case AudioFormat::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  }
  return 0;
}

int bytes_per_sample(AudioFormat format) {
  switch (format) {
    case AudioFormat::wav16: return 2;
    case AudioFormat::wav24: return 3;
    case AudioFormat::wav_float: return 4;
    case AudioFormat::flac: return 3;
  }
  return 4;
}

void close_file(AudioOutput& out) {
  if (out.file) sf_close(out.file);
  out.file = nullptr;
}

}  // namespace

bool audio_format_parse(const std::string& text, AudioFormat& out) {
  struct Name { const char* text; AudioFormat format; };
  constexpr Name kNames[] = {{"wav16", AudioFormat::wav16}, {"wav24", AudioFormat::wav24},
                             {"float", AudioFormat::wav_float}, {"flac", AudioFormat::flac}};
  for (const Name& n : kNames)
    if (text == n.text) {
      out = n.format;
      return true;
    }
  return false;
}

bool audio_format_from_path(const std::string& path, AudioFormat& out) {
  std::string ext = lower_extension(path);
  if (ext == "wav" || ext == "wave") {
    out = AudioFormat::wav24;
    return true;
  }
  if (ext == "flac") {
    out = AudioFormat::flac;
    return true;
  }
  return false;
}

const char* audio_format_text(AudioFormat format) {
  switch (format) {
    case AudioFormat::wav16: return "16-bit WAV";
    case AudioFormat::wav24: return "24-bit WAV";
    case AudioFormat::wav_float: return "32-bit float WAV";
    case AudioFormat::flac: return "24-bit FLAC";
  }
  return "?";
}

bool audio_format_is_integer(AudioFormat format) { return format != AudioFormat::wav_float; }

int64_t audio_format_max_frames(AudioFormat format, int channels) {
  // A WAV file counts its bytes in 32 bits; keep a little room for the header.
  if (format == AudioFormat::flac) return int64_t{1} << 36;
  int64_t bytes = (int64_t{1} << 32) - 4096;
  return bytes / (int64_t{bytes_per_sample(format)} * std::max(channels, 1));
}

AudioOutput::~AudioOutput() { audio_output_discard(*this); }

bool audio_output_open(AudioOutput& out, const std::string& path, AudioFormat format, int rate,
                       int channels, std::string& error) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write " + path + ": it is a folder";
    return false;
  }
  out.final_path = path;
  out.temp_path = temp_path_for(path);
  out.channels = channels;
  int fd = open(out.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    out.temp_path.clear();
    return false;
  }
  watch_pending(out.temp_path);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = sndfile_format(format);
  out.file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!out.file) {
    // libsndfile has closed the descriptor already (close_desc is set); closing it again
    // could close a file that another thread of the plug-in has opened meanwhile.
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    audio_output_discard(out);
    return false;
  }
  // Samples beyond full scale are held there instead of wrapping round, and the float
  // format gets no PEAK chunk, whose time stamp would make equal renders differ.
  sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_command(out.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  return true;
}

bool audio_output_write(AudioOutput& out, const float* interleaved, int64_t frames, std::string& error) {
  if (frames <= 0) return true;
  if (sf_writef_float(out.file, interleaved, frames) != frames) {
    error = "cannot write " + out.final_path + ": " + sf_strerror(out.file);
    return false;
  }
  return true;
}

bool audio_output_commit(AudioOutput& out, std::string& error) {
  sf_write_sync(out.file);
  int rc = sf_close(out.file);
  out.file = nullptr;
  if (rc != 0) {
    error = "cannot write " + out.final_path + ": " + sf_error_number(rc);
    audio_output_discard(out);
    return false;
  }
  if (std::rename(out.temp_path.c_str(), out.final_path.c_str()) != 0) {
    error = "cannot write " + out.final_path + ": " + std::strerror(errno);
    audio_output_discard(out);
    return false;
  }
  out.temp_path.clear();
  forget_pending();
  return true;
}

void audio_output_discard(AudioOutput& out) {
  close_file(out);
  if (!out.temp_path.empty()) {
    unlink(out.temp_path.c_str());
    out.temp_path.clear();
    forget_pending();
  }
}
