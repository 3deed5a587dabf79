// A hostile host against the built module, loaded as a DAW loads it: 48 kHz, 64-frame
// blocks, a held four-note chord of program 3.
//
//   1. Changes made on the audio thread itself, between two blocks, as hosts that automate
//      from their process thread do: the median and the worst time of the change and the
//      block after it, for every parameter (random values) and for a program change.
//   2. Phases of real-time play (each block paced to its due time, a budget of 1333 µs)
//      while host threads call as fast as they can: none; setParameter with random values;
//      every parameter read and written back unchanged; setProgram; getChunk/setChunk; all
//      three storms at once; all three with the audio thread also making a setParameter
//      before every block. Per phase: blocks over budget, silent blocks (notes held, every
//      sample zero), audio-side waits (blocks in which the audio thread gave up the
//      processor: it slept on something), the worst block, and the host calls with their
//      99th percentile and worst.
//
//   stress_bench [seconds per phase [quiet-midi]] [--module PATH]
//
// By default every block carries one MIDI event the sound ignores, so the audio side hands
// the engine an event in every block, as under a sequencer; `quiet-midi` leaves it out.
// `--module` plays another build of the module (an earlier commit, side by side).
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kRate = 48000.0f;
constexpr int32_t kFrames = 64;
constexpr double kBudgetUs = 1e6 * kFrames / kRate;
constexpr int32_t kProgram = 3;
constexpr int32_t kParams = 42;
constexpr int kEditRounds = 300;
constexpr uint8_t kChord[] = {48, 55, 60, 64};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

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
long voluntary_switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Hosts run their audio thread at real-time priority; where this machine allows it, so does
// the bench, so that the storms compete with the audio side for the plug-in and not for the
// processor.
bool audio_priority(bool on) {
  sched_param p{};
  p.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) + 10 : 0;
  return pthread_setschedparam(pthread_self(), on ? SCHED_FIFO : SCHED_OTHER, &p) == 0;
}

struct Output {
  std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
  float* out[2] = {left.data(), right.data()};
  bool silent() const {
    for (int32_t i = 0; i < kFrames; ++i)
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
  }
};

void hold_chord(HostedPlugin& h) {
  std::vector<HostMidi> on;
  for (uint8_t n : kChord) on.push_back(HostMidi{0, {0x90, n, 100}});
  hosted_send_midi(h, on.data(), on.size());
}

// The bank as the module starts with it.
std::vector<unsigned char> factory_bank;

// Loads the factory bank again, selects the program and plays until the chord has settled
// in, so a phase starts from the same sound and the same costs whatever the phase before
// left in the records.
void settle(HostedPlugin& h, Output& o) {
  const HostMidi off{0, {0xB0, 123, 0}};
  hosted_send_midi(h, &off, 1);
  hosted_process(h, nullptr, o.out, kFrames);
  hosted_set_chunk(h, factory_bank.data(), factory_bank.size(), false);
  hosted_dispatch(h, effSetProgram, 0, kProgram);
  hold_chord(h);
  for (int i = 0; i < 200; ++i) hosted_process(h, nullptr, o.out, kFrames);
}

// ---- 1. changes made on the audio thread

struct EditCost {
  double median, worst;
};

EditCost cost_of(HostedPlugin& h, Output& o, const std::function<void(int)>& change) {
  Times t;
  for (int r = 0; r < kEditRounds; ++r) {
    const Clock::time_point a = Clock::now();
    change(r);
    hosted_process(h, nullptr, o.out, kFrames);
    t.us.push_back(micros(Clock::now() - a));
  }
  return {t.at(0.5), t.at(1.0)};
}

void audio_thread_edits(HostedPlugin& h) {
  Output o;
  settle(h, o);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> program(1, 32);
  std::printf("Changes on the audio thread: the change and the next block, µs (budget %.0f)\n\n", kBudgetUs);
  std::printf("| change | median | worst |\n|---|---|---|\n");
  const auto row = [](const char* name, EditCost c) { std::printf("| %s | %.1f | %.1f |\n", name, c.median, c.worst); };
  row("none", cost_of(h, o, [](int) {}));
  double worst = 0.0;
  for (int32_t p = 0; p < kParams; ++p) {
    const EditCost c = cost_of(h, o, [&](int) { hosted_set_param(h, p, unit(rng)); });
    worst = std::max(worst, c.worst);
    char name[8];
    std::snprintf(name, sizeof name, "P%d", static_cast<int>(p));
    row(name, c);
  }
  row("program", cost_of(h, o, [&](int) { hosted_dispatch(h, effSetProgram, 0, program(rng)); }));
  std::printf("\nworst over all parameters: %.1f µs\n\n", worst);
}

// ---- 2. real-time play under storms

using HostCall = std::function<void(HostedPlugin&, std::mt19937&)>;

struct Phase {
  const char* name;
  std::vector<HostCall> calls;  // one thread each
  bool audio_edits;             // the audio thread makes a setParameter before each block
};

struct Result {
  int64_t blocks = 0, over = 0, silent = 0, waits = 0, host_calls = 0;
  double worst_block_us = 0.0, worst_call_us = 0.0, p99_call_us = 0.0;
};

Result run_phase(HostedPlugin& h, const Phase& phase, double seconds, bool events, bool realtime) {
  Output o;
  settle(h, o);

  Result r;
  std::atomic<bool> done{false};
  std::vector<Times> times(phase.calls.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < phase.calls.size(); ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(1234 + t));
      while (!done.load(std::memory_order_relaxed)) {
        const Clock::time_point a = Clock::now();
        phase.calls[t](h, rng);
        times[t].us.push_back(micros(Clock::now() - a));
      }
    });

  if (realtime) audio_priority(true);
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(kBudgetUs));
  const int64_t blocks = static_cast<int64_t>(seconds * kRate / kFrames);
  // Channel pressure 0 in the middle of every block: the sound ignores it, the engine is
  // handed it.
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  const Clock::time_point start = Clock::now();
  for (int64_t b = 0; b < blocks; ++b) {
    std::this_thread::sleep_until(start + b * period);  // a late block starts at once
    const long switches = voluntary_switches();
    const Clock::time_point a = Clock::now();
    if (phase.audio_edits) hosted_set_param(h, index(rng), unit(rng));
    if (events) hosted_send_midi(h, &pressure, 1);
    hosted_process(h, nullptr, o.out, kFrames);
    const double us = micros(Clock::now() - a);
    if (voluntary_switches() != switches) ++r.waits;
    r.worst_block_us = std::max(r.worst_block_us, us);
    if (us > kBudgetUs) ++r.over;
    if (o.silent()) ++r.silent;
  }
  if (realtime) audio_priority(false);
  done.store(true);
  for (std::thread& t : threads) t.join();
  r.blocks = blocks;
  Times all;
  for (Times& t : times) all.us.insert(all.us.end(), t.us.begin(), t.us.end());
  r.host_calls = static_cast<int64_t>(all.us.size());
  r.p99_call_us = all.at(0.99);
  r.worst_call_us = all.at(1.0);
  return r;
}

void set_random_parameter(HostedPlugin& h, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  hosted_set_param(h, index(rng), value(rng));
}

void set_random_program(HostedPlugin& h, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> program(1, 32);
  hosted_dispatch(h, effSetProgram, 0, program(rng));
}

// A host saving and reloading its song: the current program's state, every eighth time the
// whole bank.
void chunk_round_trip(HostedPlugin& h, std::mt19937& rng) {
  const bool preset = rng() % 8 != 0;
  const std::vector<unsigned char> state = hosted_get_chunk(h, preset);
  if (!state.empty()) hosted_set_chunk(h, state.data(), state.size(), preset);
}

// A control surface or a song load writing back what the plug-in already holds.
void write_back_unchanged(HostedPlugin& h, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  const int32_t i = index(rng);
  hosted_set_param(h, i, hosted_get_param(h, i));
}

void storms(HostedPlugin& h, double seconds, bool events) {
  const bool realtime = audio_priority(true) && audio_priority(false);
  const std::vector<HostCall> all_three = {set_random_parameter, set_random_program, chunk_round_trip};
  const Phase phases[] = {
      {"no host calls", {}, false},
      {"setParameter storm (random values)", {set_random_parameter}, false},
      {"parameters written back unchanged", {write_back_unchanged}, false},
      {"setProgram storm", {set_random_program}, false},
      {"getChunk/setChunk storm", {chunk_round_trip}, false},
      {"all three at once", all_three, false},
      {"all three, and setParameter on the audio thread", all_three, true},
  };
  std::printf("Real-time play: %d frames at %.0f Hz, budget %.0f µs per block, %.1f s per phase, program %d, "
              "%zu held notes, %s, audio thread at %s priority\n\n",
              kFrames, kRate, kBudgetUs, seconds, kProgram, sizeof kChord,
              events ? "one MIDI event per block" : "no MIDI events during a phase", realtime ? "real-time" : "normal");
  std::printf("| phase | blocks over budget | silent blocks | audio-side waits | worst block | host calls | "
              "99th percentile call | worst host call |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const Phase& p : phases) {
    const Result r = run_phase(h, p, seconds, events, realtime);
    std::printf("| %s | %lld of %lld | %lld | %lld | %.2f ms | %lld | %.2f ms | %.2f ms |\n", p.name,
                static_cast<long long>(r.over), static_cast<long long>(r.blocks), static_cast<long long>(r.silent),
                static_cast<long long>(r.waits), r.worst_block_us / 1000.0, static_cast<long long>(r.host_calls),
                r.p99_call_us / 1000.0, r.worst_call_us / 1000.0);
    std::fflush(stdout);
  }
}

bool usage() {
  std::fprintf(stderr, "usage: stress_bench [seconds per phase, 0 < s <= 3600 [quiet-midi]] [--module PATH]\n");
  return false;
}

struct Args {
  double seconds = 10.0;
  bool events = true;
  std::string module = HALVERN_MODULE_PATH;
};

bool parse(int argc, char** argv, Args& a) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0) {
      if (++i == argc) return usage();
      a.module = argv[i];
    } else {
      plain.emplace_back(argv[i]);
    }
  }
  if (plain.size() > 2) return usage();
  if (!plain.empty()) a.seconds = std::atof(plain[0].c_str());
  if (plain.size() == 2) {
    if (plain[1] != "quiet-midi") return usage();
    a.events = false;
  }
  return a.seconds > 0.0 && a.seconds <= 3600.0 ? true : usage();
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!parse(argc, argv, a)) return 2;
  HostedPlugin h;
  if (!hosted_open(h, a.module)) {
    std::fprintf(stderr, "stress_bench: %s\n", h.error.c_str());
    return 1;
  }
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kFrames);
  hosted_resume(h);
  factory_bank = hosted_get_chunk(h, false);
  std::printf("module %s\n\n", a.module.c_str());
  audio_thread_edits(h);
  storms(h, a.seconds, a.events);
  hosted_close(h);
  return 0;
}
