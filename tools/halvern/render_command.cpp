#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "audio_output.h"
#include "commands.h"
#include "event_schedule.h"
#include "vst2/vst2.h"
#include "input_files.h"
#include "plugin_access.h"
#include "plugin_path.h"
#include "render_song.h"

namespace {

// Longest song halvern renders; a MIDI file whose time stamps lie further out is broken.
constexpr int64_t kMaxSongSeconds = 24 * 3600;

struct RenderOptions {
  std::string song;
  std::string output;
  std::string plugin = default_plugin_path();
  std::string program;
  std::string patch;
  int32_t rate = 44100;
  int32_t block = 512;
  std::string format;
  double tail = 10.0;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "halvern: %s\n", message.c_str());
  throw CLI::RuntimeError(1);
}

AudioFormat choose_format(const RenderOptions& o) {
  AudioFormat f{};
  if (!o.format.empty()) {
    audio_format_parse(o.format, f);  // the option's check admits only known names
    return f;
  }
  if (!audio_format_from_path(o.output, f))
    fail("cannot tell the audio format from the name " + o.output +
         "; end it in .wav or .flac, or give --format wav16|wav24|float|flac");
  return f;
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

// "\r" progress on a terminal, at most four updates a second.
struct ProgressLine {
  bool on = isatty(STDERR_FILENO) == 1;
  double song_seconds;
  int32_t rate;
  std::chrono::steady_clock::time_point last{};

  void update(int64_t frames) {
    if (!on) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(250)) return;
    last = now;
    double done = static_cast<double>(frames) / rate;
    if (done <= song_seconds)
      std::fprintf(stderr, "\rrendering %.1f s of %.1f s (%d%%)\033[K", done, song_seconds,
                   song_seconds > 0 ? static_cast<int>(100 * done / song_seconds) : 100);
    else
      std::fprintf(stderr, "\rrendering the tail, %.1f s\033[K", done);
  }

  void clear() const {
    if (on) std::fprintf(stderr, "\r\033[K");
  }
};

void apply_patch_file(HostedPlugin& h, const RenderOptions& o, const Patch& patch) {
  if (!(h.effect->flags & effFlagsProgramChunks))
    fail(o.plugin + " takes no program data, so --patch cannot load " + o.patch + " into it");
  if (hosted_set_chunk(h, &patch, sizeof patch, true) == 0)
    fail(o.plugin + " refused the patch in " + o.patch);
}

void report(const RenderOptions& o, AudioFormat format, const RenderStats& st, double wall) {
  double audio = static_cast<double>(st.frames) / o.rate;
  if (st.non_finite > 0)
    std::fprintf(stderr, "halvern: warning: the plug-in produced %lld invalid samples (NaN or infinite), written as silence\n",
                 static_cast<long long>(st.non_finite));
  if (st.clipped > 0)
    std::fprintf(stderr, "halvern: warning: %lld samples went beyond full scale (peak %+.1f dBFS) and were clipped\n",
                 static_cast<long long>(st.clipped), 20.0 * std::log10(st.peak));
  if (st.peak == 0.0f && st.frames > 0) std::fprintf(stderr, "halvern: warning: the rendered audio is silent\n");
  std::printf("%s: %s of audio (%d Hz, %s) rendered in %s, %.1fx real time\n", o.output.c_str(),
              seconds_text(audio).c_str(), o.rate, audio_format_text(format), seconds_text(wall).c_str(),
              wall > 0 ? audio / wall : 0.0);
}

void run_render(const RenderOptions& o) {
  AudioFormat format = choose_format(o);
  std::string error;
  SmfSong song;
  if (!read_song_file(o.song, song, error)) fail(error);
  SongEvents events = song_events(song, o.rate);
  if (events.end_frame > kMaxSongSeconds * o.rate)
    fail(o.song + ": the song would last " + std::to_string(events.end_frame / o.rate / 3600) +
         " hours; halvern renders at most 24 hours");
  Patch patch{};
  if (!o.patch.empty() && !read_patch_file(o.patch, patch, error)) fail(error);

  // The calls a DAW makes: open, rate and block size while suspended, program, resume.
  PluginGuard plugin;
  HostedPlugin& h = plugin.h;
  if (!plugin_open(h, o.plugin, error)) fail(error);
  hosted_set_rate(h, static_cast<float>(o.rate));
  hosted_set_block_size(h, o.block);
  if (!o.program.empty()) {
    int32_t index = plugin_find_program(h, o.program, error);
    if (index < 0) fail(error);
    hosted_dispatch(h, effSetProgram, 0, index);
  }
  if (!o.patch.empty()) apply_patch_file(h, o, patch);

  RenderSettings settings{o.rate, o.block, o.tail, audio_format_is_integer(format)};
  int channels = h.effect->numOutputs >= 2 ? 2 : 1;
  if (render_max_frames(events, settings) > audio_format_max_frames(format, channels))
    fail("the render could grow past what a WAV file holds (4 GiB); use --format flac or a shorter --tail");
  AudioOutput out;
  if (!audio_output_open(out, o.output, format, o.rate, channels, error)) fail(error);

  ProgressLine line{.song_seconds = static_cast<double>(events.end_frame) / o.rate, .rate = o.rate};
  auto start = std::chrono::steady_clock::now();
  hosted_resume(h);
  RenderStats stats;
  bool ok = render_song(h, events, settings, out, stats, error, [&](int64_t f) { line.update(f); });
  line.clear();
  hosted_suspend(h);
  if (!ok || !audio_output_commit(out, error)) fail(error);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(o, format, stats, wall);
}

}  // namespace

void add_render_command(CLI::App& app) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand("render", "Render a Standard MIDI File through the plug-in into an audio file");
  cmd->add_option("song", o->song, "MIDI file (format 0 or 1)")->required();
  cmd->add_option("-o,--output", o->output, "audio file to write (.wav or .flac)")->required();
  cmd->add_option("--plugin", o->plugin, "VST 2.4 instrument module to load")->capture_default_str();
  cmd->add_option("--program", o->program, "program to play: its index or its exact name");
  cmd->add_option("--patch", o->patch, "patch file (.bin) loaded into the current program");
  cmd->add_option("--rate", o->rate, "sample rate in Hz")->capture_default_str()->check(CLI::Range(8000, 384000));
  cmd->add_option("--block", o->block, "frames per processing block")->capture_default_str()->check(CLI::Range(1, 16384));
  cmd->add_option("--format", o->format, "wav16, wav24, float (32-bit float WAV) or flac; default from the name")
      ->check(CLI::IsMember({"wav16", "wav24", "float", "flac"}));
  cmd->add_option("--tail", o->tail, "longest time in seconds to keep rendering after the song's end while it sounds")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 600.0));
  cmd->callback([o] { run_render(*o); });
}
