/*
 * Renders a list of jobs on several threads that draw from one shared atomic index. Each worker
 * calls render_job without a lock, then takes the print mutex to report the result and add to the
 * totals. The calling thread works too, joins the others and prints the summary line for a batch.
 */
#include "batch_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "cli_words.h"

namespace {

// "\r" progress of a single render on a terminal, at most four updates a second.
struct ProgressLine {
  bool on = false;
  int32_t rate = 44100;
  std::chrono::steady_clock::time_point last{};

  void update(double song_seconds, int64_t frames) {
    if (!on) return;
    auto now = std::chrono::steady_clock::now();
    // Updates less than 250 ms after the last printed one are dropped, so frequent callbacks cost
    // little.
    if (now - last < std::chrono::milliseconds(250)) return;
    last = now;
    // At 44100 Hz, 441000 frames are 10.0 s; in a song of 40 s that shows as 25%. Beyond the
    // song's length the text changes to the tail.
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

void print_result(const RenderResult& r, const Job& job, bool quiet, bool batch) {
  const std::string song = job.song == "-" ? "stdin" : job.song;
  const std::string who = batch ? song + ": " : "";
  if (!r.ok) {
    // In a batch every line says which song it is about.
    const bool named = r.error.find(song) != std::string::npos || r.error.find(job.output) != std::string::npos;
    std::fprintf(stderr, "halvern: %s%s\n", named ? "" : who.c_str(), r.error.c_str());
    return;
  }
  for (const std::string& w : r.warnings) std::fprintf(stderr, "halvern: warning: %s%s\n", who.c_str(), w.c_str());
  if (!quiet) std::fprintf(stderr, "%s\n", r.summary.c_str());
}

}  // namespace

int run_jobs(const RenderRequest& q, const std::vector<Job>& jobs, int workers, bool quiet) {
  const bool batch = jobs.size() > 1;
  ProgressLine line;
  // Progress is shown only for a single job, so no two threads ever draw this line, and only on a
  // terminal, where \r and the erase sequence work.
  line.on = !quiet && !batch && isatty(STDERR_FILENO) == 1;
  line.rate = q.setup.rate;
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  std::mutex print;
  double audio = 0.0;
  auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    // The post-increment hands each index to exactly one worker. A worker stops at the first index
    // past the end, so a long song does not hold up the others.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      RenderResult r = render_job(q, jobs[i].song, jobs[i].output, [&](double s, int64_t f) { line.update(s, f); });
      // Held from here to the end of the pass: it keeps the lines of different songs apart and
      // guards audio, which is a plain double.
      std::lock_guard<std::mutex> lock(print);
      line.clear();
      print_result(r, jobs[i], quiet, batch);
      if (!r.ok) ++failed;
      audio += r.audio_seconds;
    }
  };
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is a worker itself: 4 workers mean 3 new threads, and 1
  // means none.
  for (int w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (batch && !quiet)
    std::fprintf(stderr, "%zu of %zu songs rendered (%d failed): %.2f s of audio in %.2f s, %.1fx real time, %d workers\n",
                 jobs.size() - static_cast<size_t>(failed.load()), jobs.size(), failed.load(), audio, wall,
                 wall > 0 ? audio / wall : 0.0, workers);
  return failed.load() > 0 ? kExitFailed : 0;
}
