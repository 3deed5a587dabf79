// A hostile host against the built module: the audio thread renders 64-frame blocks at
// 48 kHz paced to real time (a budget of 1333 µs per block) over a held chord, while other
// threads make host calls as fast as they can. Per phase it prints the blocks over budget,
// the silent blocks (notes held, every sample zero), the blocks of which one half is silent
// and the other not, the worst block and the worst host call. Each block carries one MIDI event the sound ignores, so the audio side hands the
// engine an event in every block as it does under a sequencer.
//
//   stress_bench [seconds per phase]     (10 by default; fractions allowed)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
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
constexpr uint8_t kChord[] = {48, 55, 60, 64};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One kind of host call, made in a loop on its own thread; `seed` picks its random choices.
using HostCall = std::function<void(HostedPlugin&, std::mt19937&)>;

struct Phase {
  const char* name;
  std::vector<HostCall> calls;  // one thread each
};

struct Result {
  int64_t blocks = 0, over = 0, silent = 0, half_silent = 0, host_calls = 0;
  double worst_block_us = 0.0, worst_call_us = 0.0;
};

void hold_chord(HostedPlugin& h) {
  std::vector<HostMidi> on;
  for (uint8_t n : kChord) on.push_back(HostMidi{0, {0x90, n, 100}});
  hosted_send_midi(h, on.data(), on.size());
}

void release_chord(HostedPlugin& h) {
  const HostMidi off{0, {0xB0, 123, 0}};
  hosted_send_midi(h, &off, 1);
}

// Restores the program and its parameters, then plays until the chord has settled in, so a
// phase starts from the same sound whatever the phase before left behind.
void settle(HostedPlugin& h, float* out[2]) {
  release_chord(h);
  hosted_process(h, nullptr, out, kFrames);
  hosted_dispatch(h, effSetProgram, 0, kProgram);
  hold_chord(h);
  for (int i = 0; i < 200; ++i) hosted_process(h, nullptr, out, kFrames);
}

Result run_phase(HostedPlugin& h, const Phase& phase, double seconds, bool events) {
  std::vector<float> left(kFrames), right(kFrames);
  float* out[2] = {left.data(), right.data()};
  settle(h, out);

  Result r;
  std::atomic<bool> done{false};
  std::atomic<int64_t> calls{0};
  std::vector<double> worst(phase.calls.size(), 0.0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < phase.calls.size(); ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(1234 + t));
      while (!done.load(std::memory_order_relaxed)) {
        const Clock::time_point a = Clock::now();
        phase.calls[t](h, rng);
        worst[t] = std::max(worst[t], micros(Clock::now() - a));
        calls.fetch_add(1, std::memory_order_relaxed);
      }
    });

  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(kBudgetUs));
  const int64_t blocks = static_cast<int64_t>(seconds * kRate / kFrames);
  // Every block carries one event in its middle, as a sequencer's controller stream does:
  // channel pressure 0, which the sound ignores but the engine is handed.
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  const Clock::time_point start = Clock::now();
  for (int64_t b = 0; b < blocks; ++b) {
    std::this_thread::sleep_until(start + b * period);  // a late block starts at once
    const Clock::time_point a = Clock::now();
    if (events) hosted_send_midi(h, &pressure, 1);
    hosted_process(h, nullptr, out, kFrames);
    const double us = micros(Clock::now() - a);
    r.worst_block_us = std::max(r.worst_block_us, us);
    if (us > kBudgetUs) ++r.over;
    bool zero[2] = {true, true};
    for (int32_t i = 0; i < kFrames; ++i) zero[2 * i / kFrames] = zero[2 * i / kFrames] && left[i] == 0.0f && right[i] == 0.0f;
    if (zero[0] && zero[1]) ++r.silent;
    if (zero[0] != zero[1]) ++r.half_silent;
  }
  done.store(true);
  for (std::thread& t : threads) t.join();
  r.blocks = blocks;
  r.host_calls = calls.load();
  for (double w : worst) r.worst_call_us = std::max(r.worst_call_us, w);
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

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const bool events = !(argc > 2 && std::strcmp(argv[2], "quiet-midi") == 0);
  if (!(seconds > 0.0) || seconds > 3600.0 || argc > 3 || (argc > 2 && events)) {
    std::fprintf(stderr, "usage: stress_bench [seconds per phase, 0 < s <= 3600 [quiet-midi]]\n");
    return 2;
  }
  HostedPlugin h;
  if (!hosted_open(h, HALVERN_MODULE_PATH)) {
    std::fprintf(stderr, "%s\n", h.error.c_str());
    return 1;
  }
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kFrames);
  hosted_resume(h);

  const Phase phases[] = {
      {"no host calls", {}},
      {"setParameter storm (random values)", {set_random_parameter}},
      {"setProgram storm", {set_random_program}},
      {"getChunk/setChunk storm", {chunk_round_trip}},
      {"all three at once", {set_random_parameter, set_random_program, chunk_round_trip}},
      {"parameters written back unchanged", {write_back_unchanged}},
  };
  std::printf("%d frames at %.0f Hz, budget %.0f us per block, %.1f s per phase, program %d, %zu held notes, %s\n\n",
              kFrames, kRate, kBudgetUs, seconds, kProgram, sizeof kChord,
              events ? "one MIDI event per block" : "no MIDI events during a phase");
  std::printf("| phase | blocks over budget | silent blocks | half silent | worst block | host calls | worst host call |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Phase& p : phases) {
    const Result r = run_phase(h, p, seconds, events);
    std::printf("| %s | %lld of %lld | %lld | %lld | %.2f ms | %lld | %.2f ms |\n", p.name, static_cast<long long>(r.over),
                static_cast<long long>(r.blocks), static_cast<long long>(r.silent), static_cast<long long>(r.half_silent),
                r.worst_block_us / 1000.0,
                static_cast<long long>(r.host_calls), r.worst_call_us / 1000.0);
    std::fflush(stdout);
  }
  hosted_close(h);
  return 0;
}
