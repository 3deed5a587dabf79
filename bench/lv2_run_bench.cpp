// Time per LV2 run of the built bundle, driven through lilv as a host drives it: a four-note
// chord of "Strings 1" in runs of 64 frames, with no port change, and with one control port
// changed before every run (a cheap one, the filter's resonance; one that rebuilds the main
// wave set; the rate mode, which rebuilds everything). A port change lands inside the run
// that carries it, on the audio thread, so its cost is the run's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "host/lv2_plugin.h"

namespace {

constexpr int32_t kFrames = 64;

void run_with_change(benchmark::State& state) {
  const int port = static_cast<int>(state.range(0));
  setenv("LV2_PATH", HALVERN_LV2_BUNDLE_DIR, 1);
  Lv2Hosted h;
  if (!lv2_open(h, HALVERN_LV2_BUNDLE, 44100.0f, kFrames) || !lv2_apply_preset(h, 3)) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  const HostMidi chord[4] = {{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 67, 100}}, {0, {0x90, 72, 100}}};
  lv2_send_midi(h, chord, 4);
  std::vector<float> left(kFrames), right(kFrames);
  float* out[2] = {left.data(), right.data()};
  // Two values of the port, taken in turn: 0.1 and 0.2 are x1 and x2 of the rate mode.
  const float values[2] = {0.1f, 0.2f};
  int64_t n = 0;
  for (auto _ : state) {
    if (port >= 0) h.controls[static_cast<size_t>(port)] = values[n & 1];
    ++n;
    lv2_process(h, out, kFrames);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
// −1: no change; 23 resonance; 2 the first wave parameter; 41 the rate mode.
BENCHMARK(run_with_change)->Arg(-1)->Arg(23)->Arg(2)->Arg(41)->Unit(benchmark::kMicrosecond);

}  // namespace
