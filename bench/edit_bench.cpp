// What patch changes cost the audio side, through the built module as a DAW drives it
// (48 kHz, 64-frame blocks, a held four-note chord of "Strings 1"):
//
//   1. changes made on the audio thread itself, between two blocks, as hosts that automate
//      from their process thread do: the worst and the median time of the change and the
//      block after it, for every parameter (random values) and for a program change;
//   2. changes made on host threads while the audio thread renders in real time: three
//      threads storm setParameter, setProgram and getChunk/setChunk at once; the audio side
//      counts blocks over the 1333 µs budget and silent blocks, and every host call's time
//      is measured (the worst per kind). The same loop without host calls comes first, as
//      the reference for what the machine itself costs.
//
// Usage: edit_bench [seconds of the storm phase, default 3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <random>
#include <thread>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;
constexpr double kBudgetUs = 1e6 * kBlock / kRate;
constexpr int kRounds = 300;

// This thread's processor time: a block slow in wall time but not in processor time was
// preempted by the machine, not held up by the plug-in.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

struct Stats {
  double worst = 0.0;
  double median = 0.0;
};

Stats stats_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.back(), v[v.size() / 2]};
}

// Hosts run their audio thread at real-time priority; where this machine allows it, so does
// the bench, so that the storm threads compete with the audio side for the plug-in's
// resources and not for the processor. Says which it got.
const char* audio_priority() {
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0 ? "real-time" : "normal";
}

void normal_priority() {
  sched_param p{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &p);
}

bool open_playing(HostedPlugin& h) {
  if (!hosted_open(h, HALVERN_MODULE_PATH)) {
    std::fprintf(stderr, "edit_bench: %s\n", h.error.c_str());
    return false;
  }
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kBlock);
  hosted_dispatch(h, effSetProgram, 0, 3);
  hosted_resume(h);
  const HostMidi chord[4] = {{0, {0x90, 48, 100}}, {0, {0x90, 55, 100}}, {0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}};
  hosted_send_midi(h, chord, 4);
  return true;
}

struct Output {
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  float* out[2] = {left.data(), right.data()};
  bool silent() const {
    for (int32_t i = 0; i < kBlock; ++i)
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
  }
};

void audio_thread_edits() {
  HostedPlugin h;
  if (!open_playing(h)) return;
  Output o;
  for (int i = 0; i < 200; ++i) hosted_process(h, nullptr, o.out, kBlock);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::printf("changes on the audio thread: change + next block of %d frames, µs (budget %.0f)\n", kBlock,
              kBudgetUs);
  std::printf("%-10s %10s %10s\n", "change", "median", "worst");
  std::vector<double> t(kRounds);
  for (int r = 0; r < kRounds; ++r) {
    const auto t0 = Clock::now();
    hosted_process(h, nullptr, o.out, kBlock);
    t[r] = us_since(t0);
  }
  Stats s = stats_of(t);
  std::printf("%-10s %10.1f %10.1f\n", "none", s.median, s.worst);
  const int32_t params = h.effect->numParams;
  double all_worst = 0.0;
  for (int32_t p = 0; p < params; ++p) {
    for (int r = 0; r < kRounds; ++r) {
      const float v = unit(rng);
      const auto t0 = Clock::now();
      hosted_set_param(h, p, v);
      hosted_process(h, nullptr, o.out, kBlock);
      t[r] = us_since(t0);
    }
    s = stats_of(t);
    all_worst = std::max(all_worst, s.worst);
    std::printf("P%-9d %10.1f %10.1f\n", p, s.median, s.worst);
  }
  std::uniform_int_distribution<int> program(1, 32);
  for (int r = 0; r < kRounds; ++r) {
    const int k = program(rng);
    const auto t0 = Clock::now();
    hosted_dispatch(h, effSetProgram, 0, k);
    hosted_process(h, nullptr, o.out, kBlock);
    t[r] = us_since(t0);
  }
  s = stats_of(t);
  std::printf("%-10s %10.1f %10.1f\n", "program", s.median, s.worst);
  std::printf("worst over all parameters: %.1f µs\n\n", all_worst);
  hosted_close(h);
}

// The call times of one storm thread (only that thread writes them).
struct Worst {
  std::vector<double> times;
  void add(double v) { times.push_back(v); }
  double quantile(double q) {
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    return times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))];
  }
};

// storm false: the same real-time audio loop with no host calls, as the reference.
void host_thread_storm(double seconds, bool storm_on) {
  HostedPlugin h;
  if (!open_playing(h)) return;
  Output o;
  for (int i = 0; i < 200; ++i) hosted_process(h, nullptr, o.out, kBlock);
  const std::vector<unsigned char> program_chunk = hosted_get_chunk(h, true);
  std::atomic<bool> done{false};
  Worst worst[3];
  auto storm = [&](int kind) {
    std::mt19937 rng(11 + kind);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> index(0, 41), program(1, 32);
    for (int i = 0; !done.load(); ++i) {
      const auto t0 = Clock::now();
      if (kind == 0) {
        hosted_set_param(h, index(rng), unit(rng));
      } else if (kind == 1) {
        hosted_dispatch(h, effSetProgram, 0, program(rng));
      } else if (i % 2 == 0) {
        void* data = nullptr;
        hosted_dispatch(h, effGetChunk, 1, 0, &data);
      } else {
        hosted_dispatch(h, effSetChunk, 1, static_cast<VstIntPtr>(program_chunk.size()),
                        const_cast<unsigned char*>(program_chunk.data()));
      }
      worst[kind].add(us_since(t0));
    }
  };
  std::vector<std::thread> threads;
  if (storm_on)
    for (int k = 0; k < 3; ++k) threads.emplace_back(storm, k);
  const long blocks = static_cast<long>(seconds * kRate / kBlock);
  const char* priority = audio_priority();
  long over = 0, silent = 0;
  double worst_block = 0.0, worst_cpu = 0.0;
  const auto start = Clock::now();
  for (long b = 0; b < blocks; ++b) {
    const auto due = start + std::chrono::microseconds(static_cast<long>(b * kBudgetUs));
    std::this_thread::sleep_until(due);
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_us();
    hosted_process(h, nullptr, o.out, kBlock);
    const double us = us_since(t0);
    worst_cpu = std::max(worst_cpu, thread_cpu_us() - c0);
    worst_block = std::max(worst_block, us);
    if (us > kBudgetUs) ++over;
    if (o.silent()) ++silent;
  }
  normal_priority();
  done.store(true);
  for (std::thread& t : threads) t.join();
  std::printf("(audio thread at %s priority)\n", priority);
  if (storm_on)
    std::printf("host threads storming for %.1f s (setParameter, setProgram, getChunk/setChunk at once)\n", seconds);
  else
    std::printf("no host calls for %.1f s\n", seconds);
  std::printf("audio: %ld blocks, %ld over budget, %ld silent, worst block %.1f µs (processor time %.1f µs)\n",
              blocks, over, silent, worst_block, worst_cpu);
  const char* names[3] = {"setParameter", "setProgram", "getChunk/setChunk"};
  for (int k = 0; k < (storm_on ? 3 : 0); ++k)
    std::printf("%-18s %8zu calls, median %.2f ms, 99th percentile %.2f ms, worst call %.2f ms\n", names[k],
                worst[k].times.size(), worst[k].quantile(0.5) / 1000.0, worst[k].quantile(0.99) / 1000.0,
                worst[k].quantile(1.0) / 1000.0);
  hosted_close(h);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  audio_thread_edits();
  host_thread_storm(seconds > 0.0 ? seconds : 3.0, false);
  host_thread_storm(seconds > 0.0 ? seconds : 3.0, true);
  return 0;
}
