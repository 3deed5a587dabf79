// render with 16 held voices of the start patch (bank slot 0), chorus and echo on, at
// 48 kHz. Counters: the multiple of real time, and nanoseconds per voice per engine sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine_bench_setup.h"

namespace {

constexpr float kRate = 48000.0f;

void BM_Render(benchmark::State& state) {
  const int os = static_cast<int>(state.range(0));
  const int32_t block = static_cast<int32_t>(state.range(1));
  BenchEngine b(kRate, block, os);
  Patch& p = *b.e->patch;
  p.chr_depth = 0.3f;
  p.echo_level = 0.3f;
  p.echo_time = 100.0f;
  recompute(*b.e, UPD_ALL);
  for (int v = 0; v < kVoices; ++v) midi(*b.e, 0x90, static_cast<int16_t>(40 + v * 3), 100);
  std::vector<float> left(block), right(block);
  float* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 50; ++i) render(*b.e, nullptr, outs, block);  // past the attacks
  for (auto _ : state) {
    render(*b.e, nullptr, outs, block);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  int sounding = 0;
  for (const Voice& v : b.e->voice) sounding += v.state != VOICE_FREE;
  if (sounding != kVoices) state.SkipWithError("a voice stopped sounding");
  const double frames = static_cast<double>(block);
  state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
  // Seconds per voice-sample, shown in SI units (n = nanoseconds).
  state.counters["s_per_voice_sample"] =
      benchmark::Counter(frames * os * kVoices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Render)->ArgNames({"os", "block"})->Args({1, 64})->Args({1, 512})->Args({2, 64})->Args({2, 512});

}  // namespace
