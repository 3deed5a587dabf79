// prepare at 48 kHz: the 44-table layout, stores, block buffers and curve, then the full
// change propagation (three wave-set builds, 50 filter designs, chorus and echo lines).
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

BENCHMARK(BM_Prepare48k)->ArgName("os")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
