// The control side's costs at 48 kHz: prepare (the 44-table layout, stores, block buffers
// and curve, then the full change propagation) and a full recompute on its own (three
// wave-set builds, 50 filter designs, chorus and echo lines), x1 and x2.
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

void BM_FullRecompute48k(benchmark::State& state) {
  const int os = static_cast<int>(state.range(0));
  BenchEngine b(48000.0f, 512, os);
  for (auto _ : state) {
    recompute(*b.e, UPD_ALL);
    benchmark::DoNotOptimize(b.e->store_main);
  }
}

BENCHMARK(BM_Prepare48k)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRecompute48k)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
