// Time per LV2 run of the built bundle, driven through lilv as a host drives it: a four-note
// chord of "Strings 1" in runs of 64 frames, with no port change, and with one control port
// changed before every run (a cheap one, the filter's resonance; one that rebuilds the main
// wave set; the rate mode, which rebuilds everything), under each kind of host:
//   worker:deferred  a live host's worker, run after each run and outside the timing: the run
//                    only sends the change; work_us is what the worker then spends on it
//   worker:inside    the worker run inside schedule_work (offline hosts, halvern): the change
//                    is made within the run that carries it, so its cost is that run's
//   worker:none      no worker: the run makes the change itself, at the same cost
// Each run is timed by itself (manual time), so the deferred worker's share stays out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "host/lv2_plugin.h"

namespace {

constexpr int32_t kFrames = 64;
constexpr Lv2Worker kWorkers[] = {Lv2Worker::deferred, Lv2Worker::synchronous, Lv2Worker::none};

void run_with_change(benchmark::State& state) {
  const int port = static_cast<int>(state.range(0));
  const Lv2Worker worker = kWorkers[state.range(1)];
  setenv("LV2_PATH", HALVERN_LV2_BUNDLE_DIR, 1);
  Lv2Hosted h;
  h.worker = worker;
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
  std::chrono::duration<double, std::micro> work{0};
  for (auto _ : state) {
    if (port >= 0) h.controls[static_cast<size_t>(port)] = values[n & 1];
    ++n;
    const auto start = std::chrono::steady_clock::now();
    lv2_process(h, out, kFrames);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    benchmark::DoNotOptimize(left.data());
    if (worker == Lv2Worker::deferred) {
      lv2_do_work(h);
      work += std::chrono::steady_clock::now() - end;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  if (worker == Lv2Worker::deferred) state.counters["work_us"] = work.count() / static_cast<double>(n);
}
// Port −1: no change; 23 resonance; 2 the first wave parameter; 41 the rate mode.
// Worker 0 deferred, 1 inside schedule_work, 2 none.
BENCHMARK(run_with_change)
    ->ArgNames({"port", "worker"})
    ->ArgsProduct({{-1, 23, 2, 41}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
