// halvern render: the command line of rendering, one song or many. The songs and their
// output names come from batch_plan.h, the shared settings are checked here, and the
// songs are rendered by batch_run.h, one job each (render_job.h) on -j workers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio_output.h"
#include "batch_plan.h"
#include "batch_run.h"
#include "cli_words.h"
#include "commands.h"
#include "input_files.h"
#include "output_file.h"
#include "host/lv2_plugin.h"
#include "plugin_path.h"
#include "preset_exchange.h"
#include "render_job.h"

namespace fs = std::filesystem;

namespace {

// Numbers stay text until build_request reads them, so an error can name the option, and an empty
// string stands for "not given". Where an empty value and an absent option must be told apart, the
// two CLI::Option pointers are asked for their count instead.
struct RenderOptions {
  std::vector<std::string> songs;
  std::string output, output_dir, name_pattern;
  std::string plugin = default_plugin_path();
  std::string program, patch, preset;
  std::string rate = "44100", block = "512", tail = "10";
  std::string format, gain, normalize, dither, jobs;
  bool quiet = false;
  const CLI::Option* program_option = nullptr;
  const CLI::Option* normalize_option = nullptr;
  const CLI::App* cmd = nullptr;
};

// The WAV kinds share one extension. choose_format relies on this when it compares extensions
// rather than formats.
const char* format_extension(AudioFormat f) {
  return f == AudioFormat::flac ? ".flac" : f == AudioFormat::au ? ".au" : ".wav";
}

// The extension decides; a stream target without one gets Sun AU, which streams.
AudioFormat choose_format(const RenderOptions& o, const std::string& naming) {
  AudioFormat named{}, given{};
  const bool has_name = naming != "-" && audio_format_from_path(naming, named);
  // A lone "-" is stdout and has no extension to read, so it counts as unnamed.
  if (o.format.empty()) {
    if (!has_name && output_is_stream(naming)) return AudioFormat::au;
    if (!has_name)
      usage_error("cannot tell the audio format from the name " + naming +
                  "; end it in .wav, .flac or .au, or give --format wav16|wav24|float|flac|au");
    return named;
  }
  if (!audio_format_parse(o.format, given))
    usage_error("--format takes wav16, wav24, float, flac or au, not \"" + o.format + "\"");
  // --format wins over the name, and only a different extension draws the warning: flac under
  // song.wav warns, wav16 under song.wav does not.
  if (has_name && format_extension(named) != std::string(format_extension(given)))
    std::fprintf(stderr, "halvern: warning: writing %s under the name %s, as --format says\n", audio_format_text(given),
                 naming.c_str());
  return given;
}

// Pairs each song with its output path. It also sets `naming` to the text whose extension
// choose_format reads, either the -o file or the pattern shared by all outputs, so it has to run
// before choose_format.
std::vector<Job> plan_jobs(const RenderOptions& o, const std::vector<std::string>& songs, std::string& naming) {
  if (!o.output.empty() && !o.output_dir.empty()) usage_error("give either -o FILE or --output-dir DIR, not both");
  if (o.output.empty() && o.output_dir.empty()) usage_error("render needs -o FILE (- for stdout) or --output-dir DIR");
  if (!o.output.empty()) {
    if (songs.size() != 1)
      usage_error("-o names one file, but " + std::to_string(songs.size()) + " songs were given; use --output-dir DIR");
    naming = o.output;
    return {{songs[0], o.output}};
  }
  std::string pattern = o.name_pattern;
  if (pattern.empty()) {
    AudioFormat f{};
    // Without --name the extension follows --format, so flac gives {name}.flac. A --format that
    // does not parse gets .wav here and is refused later by choose_format.
    pattern = std::string("{name}") + (audio_format_parse(o.format, f) ? format_extension(f) : ".wav");
  }
  naming = pattern;
  std::vector<Job> jobs;
  std::map<std::string, std::string> taken;
  for (const std::string& s : songs) {
    std::string out = (fs::path(o.output_dir) / apply_pattern(pattern, s)).string();
    // emplace keeps the first song when the path is already taken, which lets the message name
    // both. The pattern out.wav, for instance, gives two songs the same path.
    auto [it, fresh] = taken.emplace(out, s);
    if (!fresh) usage_error(s + " and " + it->second + " would both be written to " + out + "; give --name with a pattern");
    jobs.push_back({s, out});
  }
  return jobs;
}

// An empty name means -o was used and there is nothing to make. create_directories also makes
// missing parents and sets `ec` afresh, so an error from the look-up before it does not count.
void make_output_dir(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  fs::create_directories(dir, ec);
  if (ec) fail("cannot make the folder " + dir + ": " + ec.message());
}

// Turns the option text into the one request that all jobs share. The patch and the preset are
// read once into the caller's objects and the request holds only their addresses, so both must
// outlive every job.
RenderRequest build_request(const RenderOptions& o, AudioFormat format, Patch& patch, PresetFile& preset) {
  RenderRequest q;
  // An LV2 bundle folder or URI is handed on as it is; a VST 2.4 name is looked up.
  q.plugin = lv2_names_plugin(o.plugin) ? o.plugin : find_plugin_module(o.plugin);
  q.setup.rate = parse_rate("--rate", o.rate, 8000, 384000);
  q.setup.block = parse_int("--block", o.block, 1, 16384);
  q.tail = parse_real("--tail", o.tail, 0.0, 600.0);
  q.format = format;
  // The count is tested rather than the text, so that --program "" is reported instead of being
  // taken as no choice.
  if (o.program_option->count() > 0) {
    q.setup.program = o.program;
    if (o.program.empty()) usage_error("--program is empty; give a slot number or a program name");
  }
  if (!o.gain.empty() && o.normalize_option->count() > 0) usage_error("give either --gain or --normalize, not both");
  // Decibels become a linear factor, 10^(dB/20): 0 dB gives 1, −6 dB about 0.501, and the limits
  // −120 and 60 give 0.000001 and 1000.
  if (!o.gain.empty()) q.gain = static_cast<float>(std::pow(10.0, parse_real("--gain", o.gain, -120.0, 60.0) / 20.0));
  if (o.normalize_option->count() > 0) {
    q.normalize = true;
    // A bare --normalize means −1 dBFS, a peak of about 0.891. The upper limit of 0 keeps the
    // target within full scale.
    double dbfs = o.normalize.empty() ? -1.0 : parse_real("--normalize", o.normalize, -120.0, 0.0);
    q.normalize_peak = static_cast<float>(std::pow(10.0, dbfs / 20.0));
  }
  // The default is set first and an explicit --dither then replaces it, so an empty option leaves
  // it as chosen here.
  q.dither = format == AudioFormat::wav16 ? Dither::tpdf : Dither::none;
  if (o.dither == "none") q.dither = Dither::none;
  else if (o.dither == "tpdf") q.dither = Dither::tpdf;
  else if (!o.dither.empty()) usage_error("--dither takes none or tpdf, not \"" + o.dither + "\"");
  std::string error;
  if (!o.patch.empty()) {
    if (!read_patch_file(o.patch, patch, error)) fail(error);
    q.setup.patch = &patch;
    q.setup.patch_path = o.patch;
  }
  if (!o.preset.empty()) {
    if (!preset_read(o.preset, preset, error)) fail(error);
    q.setup.preset = &preset;
    q.setup.preset_path = o.preset;
  }
  return q;
}

// `--normalize song.mid`: the option's optional level was a song.
void take_back_song(RenderOptions& o) {
  // The parser hands the word after --normalize to the option, even when it is a file name. Text
  // that strtod reads to its end is a level; anything else moves to the songs. "-3" stays, while
  // "3.mid" stops after "3." and is taken as a song.
  if (o.normalize.empty()) return;
  char* end = nullptr;
  std::strtod(o.normalize.c_str(), &end);
  if (end == o.normalize.c_str() + o.normalize.size()) return;
  o.songs.push_back(o.normalize);
  // The option's count stays above zero, so with the text gone build_request still normalises, to
  // the default level.
  o.normalize.clear();
}

void run_render(RenderOptions& o) {
  reject_extras(*o.cmd);
  // Must come before the test for no songs: in `render --normalize song.mid` the list is empty
  // until the song is taken back.
  take_back_song(o);
  if (o.songs.empty()) usage_error("render needs a MIDI file (- reads one from stdin)");
  if (std::count(o.songs.begin(), o.songs.end(), "-") > 1) usage_error("stdin can be read once only");
  std::string naming;
  // hardware_concurrency may return 0 when the number of cores is unknown; at least one worker is
  // used then.
  int workers = o.jobs.empty() ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                               : parse_int("-j", o.jobs, 1, 1024);
  std::vector<std::string> songs = expand_songs(o.songs);
  std::vector<Job> jobs = plan_jobs(o, songs, naming);
  AudioFormat format = choose_format(o, naming);
  // The request points at these two, so they live here until run_jobs has returned.
  Patch patch{};
  PresetFile preset;
  RenderRequest q = build_request(o, format, patch, preset);
  // Made only after the options have been checked and the patch and preset read, so a mistake in
  // them does not leave a new folder behind.
  make_output_dir(o.output_dir);
  // No more workers than songs: eight cores and three songs give three.
  workers = std::min<int>(workers, static_cast<int>(jobs.size()));
  int status = run_jobs(q, jobs, workers, o.quiet);
  // The exception carries the status out through CLI11's parse call, since a callback has no
  // return value.
  if (status != 0) throw CLI::RuntimeError(status);
}

}  // namespace

void add_render_command(CLI::App& app) {
  // Shared with the callback because the options below hold references into it that are used after
  // this function returns.
  auto o = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand("render", "Render Standard MIDI Files through the plug-in into audio files");
  o->cmd = cmd;
  cmd->allow_extras();
  cmd->add_option("songs", o->songs, "MIDI files (format 0 or 1), folders of them, or - for stdin")->type_name("SONG");
  cmd->add_option("-o,--output", o->output, "audio file to write (.wav, .flac or .au; - for stdout)")->type_name("FILE");
  cmd->add_option("--output-dir", o->output_dir, "folder for the rendered files (made if missing)")->type_name("DIR");
  cmd->add_option("--name", o->name_pattern, "name of each file in --output-dir; {name} is the song's name (default {name}.wav)")->type_name("PATTERN");
  cmd->add_option("-j,--jobs", o->jobs, "songs rendered at once (default: one per core)")->type_name("N");
  cmd->add_option("--plugin", o->plugin, "VST 2.4 instrument (a path, or a module name looked up where hosts look), or an LV2 instrument (NAME.lv2 or its URI)")->type_name("PATH|NAME")
      ->capture_default_str();
  o->program_option = cmd->add_option("--program", o->program, "program to play: its slot number or its name")->type_name("N|NAME");
  cmd->add_option("--patch", o->patch, "Halvern patch file (.bin) loaded into the current program")->type_name("FILE.bin");
  cmd->add_option("--preset", o->preset, "VST preset file: .fxp into the current program, .fxb as the bank")->type_name("FILE");
  cmd->add_option("--rate", o->rate, "sample rate in Hz (44100, 44.1k, 48k ...)")->type_name("HZ")->capture_default_str();
  cmd->add_option("--block", o->block, "frames per processing block")->type_name("FRAMES")->capture_default_str();
  cmd->add_option("--format", o->format, "wav16, wav24, float (32-bit float WAV), flac or au; default from the name")->type_name("F");
  cmd->add_option("--tail", o->tail, "longest time in seconds to keep rendering after the song's end while it sounds")->type_name("SECONDS")
      ->capture_default_str();
  cmd->add_option("--gain", o->gain, "level change in dB applied to the render")->type_name("DB");
  // Zero or one value makes the level optional, which is why a song can land in it and
  // take_back_song is needed.
  o->normalize_option = cmd->add_option("--normalize", o->normalize, "scale the peak to DBFS (default -1)")->type_name("DBFS")->expected(0, 1);
  cmd->add_option("--dither", o->dither, "none or tpdf (default tpdf for 16-bit files, none otherwise)")->type_name("none|tpdf");
  cmd->add_flag("-q,--quiet", o->quiet, "no progress and no summary lines");
  last_value_wins(*cmd);
  cmd->callback([o] { run_render(*o); });
}
