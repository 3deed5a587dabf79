// Time per LV2 run of the built bundle, driven through lilv as a host drives it: a four-note
// chord of "Strings 1" in runs of 64 frames, with no port change, and with one control port
// changed before every run (a cheap one, the filter's resonance; one that rebuilds the main
// wave set; the rate mode, which rebuilds everything), as each kind of host runs it:
//   realtime:1  a live host (free-wheeling port 0): the run hands the change to the synth's
//               control thread, which builds it between the runs (a millisecond apart, as at
//               a live host's pace); the run's own cost is what a live host pays
//   realtime:0  free-wheeling (offline hosts, halvern): the change is made within the run
//               that carries it, so its cost is that run's
// Each run is timed by itself (manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/lv2_plugin.h"

namespace {

constexpr int32_t kFrames = 64;

// The control port the host designates as its free-wheeling flag; -1 when there is none.
int freewheel_port(const Lv2Hosted& h) {
  for (const Lv2PortInfo& p : h.ports)
    if (p.symbol == "freewheel") return static_cast<int>(p.index);
  return -1;
}

void run_with_change(benchmark::State& state) {
  const int port = static_cast<int>(state.range(0));
  const bool realtime = state.range(1) != 0;
  setenv("LV2_PATH", HALVERN_LV2_BUNDLE_DIR, 1);
  Lv2Hosted h;
  if (!lv2_open(h, HALVERN_LV2_BUNDLE, 44100.0f, kFrames) || !lv2_apply_preset(h, 3)) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  const int freewheel = freewheel_port(h);
  if (freewheel < 0) {
    state.SkipWithError("the plug-in has no free-wheeling port");
    return;
  }
  h.controls[static_cast<size_t>(freewheel)] = realtime ? 0.0f : 1.0f;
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
    const auto start = std::chrono::steady_clock::now();
    lv2_process(h, out, kFrames);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    benchmark::DoNotOptimize(left.data());
    if (realtime) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
// Port −1: no change; 23 resonance; 2 the first wave parameter; 41 the rate mode.
BENCHMARK(run_with_change)
    ->ArgNames({"port", "realtime"})
    ->ArgsProduct({{-1, 23, 2, 41}, {1, 0}})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
