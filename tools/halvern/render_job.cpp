/*
 * Carries one song from MIDI file to finished audio file. The song is read and measured, then the
 * instrument and the output are opened, and only then is sound produced. A failure at any of these
 * steps returns early with `ok` still false; warnings, summary and `ok` follow a successful
 * commit. Normalising takes a detour through a temporary file, because its gain depends on the
 * peak of the whole render.
 */
#include "render_job.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "input_files.h"

namespace {

// Longest song halvern renders; a MIDI file whose time stamps lie further out is broken.
constexpr int64_t kMaxSongSeconds = 24 * 3600;

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

std::string display_name(const std::string& path, const char* stream) { return path == "-" ? stream : path; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The float render kept for the second pass of --normalize: an unnamed temporary file, so
// that memory stays small however long the song is.
struct Spool {
  // std::tmpfile returns null when it fails. put checks for that, and unique_ptr does not call the
  // closer on null. The file is removed when it is closed.
  std::unique_ptr<FILE, FileCloser> file{std::tmpfile()};

  bool put(const float* data, int64_t frames, int channels, std::string& error) {
    size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    if (file && std::fwrite(data, sizeof(float), n, file.get()) == n) return true;
    error = "cannot keep the render for --normalize in the temporary folder (is it full?)";
    return false;
  }

  // Reads back up to 4096 frames at a time and writes them through `out`, which by then carries
  // the final gain.
  bool replay(AudioOutput& out, std::string& error) {
    std::rewind(file.get());
    std::vector<float> buf(static_cast<size_t>(out.channels) * 4096);
    for (;;) {
      size_t got = std::fread(buf.data(), sizeof(float), buf.size(), file.get());
      int64_t frames = static_cast<int64_t>(got) / out.channels;
      if (frames > 0 && !audio_output_write(out, buf.data(), frames, error)) return false;
      // A short read is either the end or a failure, and ferror tells which. A render of exactly
      // 4096 frames fills the first read, and the second gets nothing and ends the loop.
      if (got < buf.size()) return !std::ferror(file.get()) || (error = "cannot read back the temporary render", false);
    }
  }
};

void add_warnings(RenderResult& r, const RenderStats& st, int64_t clipped, float gain) {
  char text[200];
  if (st.non_finite > 0) {
    std::snprintf(text, sizeof text, "the plug-in produced %lld invalid samples (NaN or infinite), written as silence",
                  static_cast<long long>(st.non_finite));
    r.warnings.push_back(text);
  }
  // The peak was measured before the gain, so the two are multiplied to give the level reached: a
  // peak of 0.8 with a gain of 2 reads +4.1 dBFS.
  if (clipped > 0) {
    std::snprintf(text, sizeof text, "%lld samples went beyond full scale (peak %+.1f dBFS) and were clipped",
                  static_cast<long long>(clipped), 20.0 * std::log10(static_cast<double>(st.peak * gain)));
    r.warnings.push_back(text);
  }
  // Only a peak of exactly zero counts as silent. Invalid samples enter the peak as 0, so a render
  // made of nothing else gets this warning as well as the first.
  if (st.peak == 0.0f && st.frames > 0) r.warnings.push_back("the rendered audio is silent");
}

bool render_into(const RenderRequest& q, Instrument& in, const SongEvents& events, AudioOutput& out, RenderStats& stats,
                 const RenderProgress& progress, std::string& error) {
  RenderSettings settings{q.setup.rate, q.setup.block, q.tail, out.channels};
  if (!q.normalize)
    return render_song(in, events, settings, [&](const float* d, int64_t f, std::string& e) { return audio_output_write(out, d, f, e); },
                       stats, error, progress);
  Spool spool;
  if (!render_song(in, events, settings, [&](const float* d, int64_t f, std::string& e) { return spool.put(d, f, out.channels, e); },
                   stats, error, progress))
    return false;
  // Set between the passes, before anything is written to `out`: a peak of 0.5 and a target of
  // 0.891 give a gain of 1.782. A silent render keeps 1, which avoids dividing by zero.
  out.levels.gain = stats.peak > 0.0f ? q.normalize_peak / stats.peak : 1.0f;
  return spool.replay(out, error);
}

}  // namespace

RenderResult render_job(const RenderRequest& q, const std::string& song, const std::string& output,
                        const std::function<void(double, int64_t)>& progress) {
  RenderResult r;
  const std::string out_name = display_name(output, "stdout");
  SmfSong smf;
  if (!read_song_file(song, smf, r.error)) return r;
  const int32_t rate = q.setup.rate;
  SongEvents events = song_events(smf, rate);
  // Tested before the instrument is opened, so an overlong song costs no plug-in load. At 44100 Hz
  // the limit is 3,810,240,000 frames, more than 32 bits can hold signed, hence the 64-bit
  // constant.
  if (events.end_frame > kMaxSongSeconds * rate) {
    r.error = display_name(song, "stdin") + ": the song would last " + std::to_string(events.end_frame / rate / 3600) +
              " hours; halvern renders at most 24 hours";
    return r;
  }
  Instrument in;
  if (!instrument_open(in, q.plugin, q.setup, r.error)) return r;
  // Declared straight after the successful open, so every later return closes the instrument.
  struct Closer {
    Instrument& in;
    ~Closer() { instrument_close(in); }
  } closer{in};
  const int channels = in.outputs >= 2 ? 2 : 1;
  RenderSettings settings{rate, q.setup.block, q.tail, channels};
  // Tests the longest possible outcome, the song with its full tail, before the output is opened.
  // The render may well end sooner, when the tail falls silent.
  if (render_max_frames(events, settings) > audio_format_max_frames(q.format, channels)) {
    r.error = "the render could grow past what a WAV file holds (4 GiB); use --format flac or a shorter --tail";
    return r;
  }
  AudioOutput out;
  if (!audio_output_open(out, output, q.format, rate, channels, AudioLevels{q.gain, q.dither}, r.error)) return r;

  const double song_seconds = static_cast<double>(events.end_frame) / rate;
  auto start = std::chrono::steady_clock::now();
  instrument_start(in);
  RenderStats stats;
  bool ok = render_into(q, in, events, out, stats, [&](int64_t f) { if (progress) progress(song_seconds, f); }, r.error);
  // Runs after a failed render too, so that each start has its stop before the instrument is
  // closed.
  instrument_stop(in);
  // The commit is tried only when the render succeeded.
  if (!ok || !audio_output_commit(out, r.error)) return r;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The gain is read from `out` rather than from the request, because normalising replaces it.
  add_warnings(r, stats, audio_output_clipped(out), out.levels.gain);
  r.audio_seconds = static_cast<double>(stats.frames) / rate;
  char line[128];
  std::snprintf(line, sizeof line, " of audio (%d Hz, %s) rendered in ", rate, audio_format_text(q.format));
  char speed[48];
  std::snprintf(speed, sizeof speed, ", %.1fx real time", wall > 0 ? r.audio_seconds / wall : 0.0);
  r.summary = out_name + ": " + seconds_text(r.audio_seconds) + line + seconds_text(wall) + speed;
  r.ok = true;
  return r;
}
