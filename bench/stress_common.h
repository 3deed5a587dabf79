// What stress_bench's parts and its record keeping (stress_records.h) share: the clock and
// its statistics, the calling thread's context switches, the block size, the plug-in as the
// bench opens and settles it, and the log each calling thread keeps of its host calls.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/hosted_plugin.h"

namespace stress {

using Clock = std::chrono::steady_clock;

inline constexpr float kRate = 48000.0f;
inline constexpr int32_t kProgram = 3;
inline constexpr int32_t kParams = 42;
inline constexpr uint8_t kChord[] = {48, 55, 60, 64};

// The block size (`--frames`), set once before the first plug-in is opened; the budget of a
// block is its length in real time.
inline int32_t frames = 64;
inline double budget_us() { return 1e6 * frames / kRate; }

inline double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Times kept by one thread; only that thread writes them.
struct Times {
  std::vector<double> us;
  double at(double q) {
    if (us.empty()) return 0.0;
    std::sort(us.begin(), us.end());
    return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))];
  }
};

// Voluntary context switches of the calling thread: the thread went to sleep on a lock, a
// condition or I/O (a preemption counts as involuntary and is not counted).
inline long voluntary_switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Involuntary ones: the thread was preempted (the machine's load, not the plug-in).
inline long involuntary_switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nivcsw;
}

// Both at once, for the audio thread, which tells its blocks apart by either.
struct Switches {
  long voluntary, involuntary;
};
inline Switches switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return {u.ru_nvcsw, u.ru_nivcsw};
}

// One block's output, `frames` long.
struct Output {
  std::vector<float> left = std::vector<float>(static_cast<size_t>(frames));
  std::vector<float> right = std::vector<float>(static_cast<size_t>(frames));
  float* out[2] = {left.data(), right.data()};
  bool silent() const {
    for (size_t i = 0; i < left.size(); ++i)
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
  }
};

// The bank as the module starts with it.
inline std::vector<unsigned char> factory_bank;

// A fresh plug-in of the module, prepared for the bench's rate and blocks and switched on;
// the bench's host renders in real time, as a DAW playing live does.
inline bool open_plugin(HostedPlugin& h, const std::string& module) {
  if (!hosted_open(h, module)) {
    std::fprintf(stderr, "stress_bench: %s\n", h.error.c_str());
    return false;
  }
  h.realtime = true;
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, frames);
  hosted_resume(h);
  return true;
}

// Loads the factory bank again, selects the program and plays until the chord has settled
// in (a quarter of a second, whatever the block size), so a phase starts from the same
// sound and the same costs whatever the phase before left in the records.
inline void settle(HostedPlugin& h, Output& o) {
  const HostMidi off{0, {0xB0, 123, 0}};
  hosted_send_midi(h, &off, 1);
  hosted_process(h, nullptr, o.out, frames);
  hosted_set_chunk(h, factory_bank.data(), factory_bank.size(), false);
  hosted_dispatch(h, effSetProgram, 0, kProgram);
  std::vector<HostMidi> on;
  for (uint8_t n : kChord) on.push_back(HostMidi{0, {0x90, n, 100}});
  hosted_send_midi(h, on.data(), on.size());
  for (int32_t played = 0; played < 12800; played += frames) hosted_process(h, nullptr, o.out, frames);
}

// One host call that changes the patch, as a replay (`--records`) makes it again: what it
// was and when it ran (µs since the phase started). A state round trip is two: the state
// taken, then the same state given back (`index` pairs them).
struct Call {
  enum class Kind : uint8_t { param, program, get_state, set_state } kind;
  bool preset;
  int32_t index;
  float value;
  double from, to;
};

// The host calls the storms make, each timed on its own (a state round trip is two calls).
enum class HostKind : uint8_t { set_parameter, get_parameter, set_program, get_chunk, set_chunk };
inline constexpr int kHostKinds = 5;
inline constexpr const char* kHostKindNames[kHostKinds] = {"setParameter", "getParameter", "setProgram",
                                                           "getChunk", "setChunk"};

// What one thread's host calls took: every call, and per kind the worst and the worst
// during which the thread was never preempted.
struct CallTimes {
  Times all;
  int64_t count[kHostKinds] = {};
  double worst[kHostKinds] = {};
  double unpreempted[kHostKinds] = {};
};

// The calls of one thread; only that thread writes it while the phase runs.
struct CallLog {
  Clock::time_point start;
  bool keep_calls = false;  // only a replay needs the calls themselves
  std::vector<Call> calls;
  CallTimes times;
  double now() const { return micros(Clock::now() - start); }
  void note(const Call& c) {
    if (keep_calls) calls.push_back(c);
  }
  // Makes one host call and times it; the bookkeeping stays outside the time.
  template <class F>
  void timed(HostKind kind, F call) {
    const long preempted = involuntary_switches();
    const Clock::time_point a = Clock::now();
    call();
    const double us = micros(Clock::now() - a);
    const bool never_preempted = involuntary_switches() == preempted;
    const int k = static_cast<int>(kind);
    times.all.us.push_back(us);
    ++times.count[k];
    times.worst[k] = std::max(times.worst[k], us);
    if (never_preempted) times.unpreempted[k] = std::max(times.unpreempted[k], us);
  }
};

}  // namespace stress
