// The worst block of a long render: 60 s at 48 kHz in blocks of 64 frames, the throughput
// chord of the start patch (x2) struck at the start, released at 50 s, with a bend and a
// wheel move on the way. Each block is timed on its own by the thread's CPU clock, so a
// block the system took the core away from counts only the work it did. The render is
// deterministic, so it is played kPasses times and each block keeps its fastest time: an
// interrupt, a cache emptied by a neighbour or a page fault charged to one pass no longer
// passes for the synth's own cost (the slowest single time is given too). The counters give
// the worst block, where in the song it fell, its share of the block's real-time budget
// (64 / 48000 s) and the mean.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "engine_bench_setup.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;
constexpr int32_t kBlocks = static_cast<int32_t>(60 * kRate / kBlock);
constexpr int kPasses = 5;
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int16_t kChord[kVoices] = {48, 50, 52, 55, 57, 60, 62, 64, 67, 69, 71, 72, 74, 76, 77, 78};

// One pass of the song; block k's time goes into fastest[k] where it is lower, and the slowest
// single time seen into slowest.
void play_song(SimdPath path, std::vector<double>& fastest, double& slowest) {
  BenchEngine b(kRate, kBlock, 2);
  b.e->voice_path = path;
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  for (int32_t k = 0; k < kBlocks; ++k) {
    const double t0 = thread_seconds();
    if (k == 0)
      for (int16_t note : kChord) midi(*b.e, 0x90, note, 100);
    if (k == kBlocks / 3) {
      b.core.channels[0].bend_factor = 1.05f;
      midi(*b.e, 0xE0, 0, 0);
      midi(*b.e, 0xB0, 1, 100);
    }
    if (k == kBlocks * 5 / 6)
      for (int16_t note : kChord) midi(*b.e, 0x80, note, 0);
    render(*b.e, nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left.data());
    const double s = thread_seconds() - t0;
    if (s < fastest[k]) fastest[k] = s;
    if (s > slowest) slowest = s;
  }
}

void BM_WorstBlock60s(benchmark::State& state) {
  const auto path = static_cast<SimdPath>(state.range(0));
  if (!simd_path_available(path)) return state.SkipWithError("this CPU has no AVX2");
  std::vector<double> fastest(kBlocks, 1e9);
  double slowest = 0.0;
  for (auto _ : state)
    for (int pass = 0; pass < kPasses; ++pass) play_song(path, fastest, slowest);
  double worst = 0.0, total = 0.0;
  int32_t worst_at = 0;
  for (int32_t k = 0; k < kBlocks; ++k) {
    if (fastest[k] > worst) worst = fastest[k], worst_at = k;
    total += fastest[k];
  }
  const double budget = kBlock / static_cast<double>(kRate);
  state.counters["worst_block_us"] = worst * 1e6;
  state.counters["worst_share_of_budget"] = worst / budget;
  state.counters["worst_at_s"] = worst_at * budget;
  state.counters["mean_block_us"] = total / static_cast<double>(kBlocks) * 1e6;
  state.counters["slowest_single_us"] = slowest * 1e6;
}

BENCHMARK(BM_WorstBlock60s)->ArgName("path")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
