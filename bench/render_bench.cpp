// render with 1, 4 or 16 held voices of the start patch (bank slot 0) at 48 kHz, x1 and x2,
// blocks of 32 and 512 frames, on each voice path (0 one voice after another, 1 SSE2,
// 2 AVX2), the chord's notes struck at once and struck apart. Counters: the multiple of real
// time, and nanoseconds per voice per engine sample.
// Then the output chain on its own, with the chorus off and on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine_bench_setup.h"

namespace {

constexpr float kRate = 48000.0f;
// The chord of the throughput scenario, lowest notes first.
constexpr int16_t kChord[kVoices] = {48, 50, 52, 55, 57, 60, 62, 64, 67, 69, 71, 72, 74, 76, 77, 78};

// The chord held one second in, its notes struck at once (spacing 0) or one after the other
// every `spacing` frames; the counters of the bench.
void play_chord(benchmark::State& state, int voices, int os, int32_t block, SimdPath path, int32_t spacing) {
  if (!simd_path_available(path)) return state.SkipWithError("this CPU has no AVX2");
  BenchEngine b(kRate, block, os);
  b.e->voice_path = path;
  std::vector<float> left(block), right(block);
  float* outs[2] = {left.data(), right.data()};
  int32_t done = 0;
  for (int v = 0; v < voices; ++v) {
    midi(*b.e, 0x90, kChord[v], 100);
    for (int32_t until = done + spacing; done < until; done += block) render(*b.e, nullptr, outs, block);
  }
  // One second in: past the attacks, in the long S stage of the start patch's envelopes.
  for (; done < 48000; done += block) render(*b.e, nullptr, outs, block);
  for (auto _ : state) {
    render(*b.e, nullptr, outs, block);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  int sounding = 0;
  for (const Voice& v : b.e->voice) sounding += v.state != VOICE_FREE;
  if (sounding != voices) state.SkipWithError("a voice stopped sounding");
  const double frames = static_cast<double>(block);
  state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
  // Seconds per voice-sample, shown in SI units (n = nanoseconds).
  state.counters["s_per_voice_sample"] =
      benchmark::Counter(frames * os * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Render(benchmark::State& state) {
  play_chord(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int32_t>(state.range(2)),
             static_cast<SimdPath>(state.range(3)), 0);
}

BENCHMARK(BM_Render)
    ->ArgNames({"voices", "os", "block", "path"})
    ->ArgsProduct({{1, 4, 16}, {1, 2}, {32, 512}, {0, 1, 2}});

// The same chord with its notes struck one after the other, 144 frames (3 ms) or a block
// apart, whichever is longer: the voices' envelopes and LFO positions differ, so each group
// of lanes plays on its own.
void BM_RenderApart(benchmark::State& state) {
  play_chord(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int32_t>(state.range(2)),
             static_cast<SimdPath>(state.range(3)), 144);
}

BENCHMARK(BM_RenderApart)->ArgNames({"voices", "os", "block", "path"})->ArgsProduct({{16}, {2}, {32, 512}, {1, 2}});

// The output chain alone over a block of 512 frames of noise, the start patch's with the
// chorus off and on, x1 and x2, on each vector path (the chorus' cosines). Counter:
// nanoseconds per engine sample.
void BM_OutputChain(benchmark::State& state) {
  const bool chorus = state.range(0) != 0;
  const int os = static_cast<int>(state.range(1));
  const auto path = static_cast<SimdPath>(state.range(2));
  if (!simd_path_available(path)) return state.SkipWithError("this CPU has no AVX2");
  constexpr int32_t kBlock = 512;
  BenchEngine b(kRate, kBlock, os);
  b.e->voice_path = path;
  b.e->patch->chr_freq = 2.0f;
  b.e->patch->chr_depth = chorus ? 0.6f : 0.0f;
  recompute(*b.e, UPD_CHR);
  if ((b.e->chorus.sized_rate != 0.0f) != chorus) return state.SkipWithError("the chorus is not as asked");
  const int32_t n = kBlock * os;
  std::vector<float> noise(static_cast<size_t>(n));
  uint32_t r = 1;
  for (float& x : noise) x = static_cast<float>((r = r * 1664525u + 1013904223u) >> 8) * 0x1p-24f - 0.5f;
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    std::copy(noise.begin(), noise.end(), b.e->mix.get());
    output_chain(*b.e, outs, n, os);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.counters["s_per_sample"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OutputChain)->ArgNames({"chorus", "os", "path"})->ArgsProduct({{0, 1}, {1, 2}, {1, 2}});

}  // namespace
