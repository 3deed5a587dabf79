// The control side's costs at 48 kHz: prepare for the rate the engine has (as hosts do on
// every transport start: the stores and their sets are kept, the block buffers and curve
// made, then the full change propagation), prepare for another rate (44.1 and 48 kHz in turn:
// the 44-table layout and every wave set built anew), and a full recompute on its own, x1
// and x2.
#include <benchmark/benchmark.h>

#include "engine_bench_setup.h"

namespace {

void BM_Prepare48k(benchmark::State& state) {
  const int os = static_cast<int>(state.range(0));
  BenchEngine b(48000.0f, 512, os);
  for (auto _ : state) {
    prepare(*b.e, 48000.0f, 512);
    benchmark::DoNotOptimize(b.e->store_main);
  }
  if (!engine_can_render(*b.e)) state.SkipWithError("prepare left the engine without buffers");
}

void BM_PrepareRateChange(benchmark::State& state) {
  const int os = static_cast<int>(state.range(0));
  BenchEngine b(48000.0f, 512, os);
  bool high = false;
  for (auto _ : state) {
    prepare(*b.e, high ? 48000.0f : 44100.0f, 512);
    high = !high;
    benchmark::DoNotOptimize(b.e->store_main);
  }
  if (!engine_can_render(*b.e)) state.SkipWithError("prepare left the engine without buffers");
}

void BM_FullRecompute48k(benchmark::State& state) {
  const int os = static_cast<int>(state.range(0));
  BenchEngine b(48000.0f, 512, os);
  for (auto _ : state) {
    recompute(*b.e, UPD_ALL);
    benchmark::DoNotOptimize(b.e->store_main);
  }
}

BENCHMARK(BM_Prepare48k)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareRateChange)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRecompute48k)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
