// A full wave-set build (44 tables, all of the store, into a destination) for the common
// host rates and several form types, with the sines taken on the SSE2 (path 1) and the AVX2
// (path 2) lanes, with the fades' weights kept from the build before and without.
#include <benchmark/benchmark.h>

#include "patch/patch.h"
#include "tone/exact_math.h"
#include "tone/wave_builder.h"
#include "tone/wave_layout.h"

namespace {

Form form_of(int type) {
  Form f{};
  f.type = static_cast<int8_t>(type);
  f.num = 1;
  f.vol = 1.0f;
  const float sin_prm[7] = {3, 0.5f};
  const float rect_prm[7] = {1, 1, 1, 0.5f, 1, 1, 0.5f};
  const float sin_n_prm[7] = {1, 1, 8};
  const float sin_x_prm[7] = {1, 5};
  const float* prm = type == FORM_SIN ? sin_prm : type == FORM_SIN_N ? sin_n_prm
                     : type == FORM_SIN_X ? sin_x_prm : rect_prm;
  for (int i = 0; i < 7; ++i) f.prm[i] = prm[i];
  return f;
}

// keep: the fades' weights kept from the build before, as when a knob moves a wave form;
// without, every build takes their cosines, as the first one after the layout or the taper
// changed does.
void build_sets(benchmark::State& state, bool keep) {
  const float fs = static_cast<float>(state.range(0));
  const Form form = form_of(static_cast<int>(state.range(1)));
  const auto path = static_cast<SimdPath>(state.range(2));
  if (!simd_path_available(path)) {
    state.SkipWithError("this CPU lacks the path");
    return;
  }
  WaveLayout w(fs);
  w.patch.anti = 10;
  w.path = path;
  w.keep = keep;
  for (auto _ : state) {
    build_wave_set(w.e(), form, w.dest.data());
    benchmark::DoNotOptimize(w.dest.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples"] = static_cast<double>(w.e().store_len);
}

void BM_BuildWaveSet(benchmark::State& state) { build_sets(state, true); }
void BM_BuildWaveSetFresh(benchmark::State& state) { build_sets(state, false); }

BENCHMARK(BM_BuildWaveSet)
    ->ArgNames({"fs", "type", "path"})
    ->ArgsProduct({{44100, 48000}, {FORM_SIN, FORM_RECT, FORM_RECT2, FORM_SIN_N, FORM_SIN_X}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildWaveSetFresh)
    ->ArgNames({"fs", "type", "path"})
    ->ArgsProduct({{44100, 48000}, {FORM_SIN, FORM_RECT, FORM_RECT2, FORM_SIN_N, FORM_SIN_X}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The chorus calls the cosine once per engine sample.
void BM_ExactCosf(benchmark::State& state) {
  float x = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(exact_cosf(x));
    x += 0.0123f;
    if (x > 6.2831855f) x -= 6.2831855f;
  }
}
BENCHMARK(BM_ExactCosf);

}  // namespace
