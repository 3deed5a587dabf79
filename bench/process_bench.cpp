// Time per processReplacing call of the built module, driven through the host library as a
// DAW drives it: a four-note chord of a factory program, blocks of several lengths; and the
// time of a setParameter that moves a wave form, made on a control thread.
//
// HALVERN_BENCH_MODULE names another build of the module to load (an earlier commit, side
// by side).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

const char* module_path() {
  const char* other = std::getenv("HALVERN_BENCH_MODULE");
  return other != nullptr && other[0] != 0 ? other : HALVERN_MODULE_PATH;
}

// The module playing program 3 at this rate and block size; false (the benchmark skipped)
// when it does not load.
bool open_program(benchmark::State& state, HostedPlugin& h, float rate, int32_t block) {
  if (!hosted_open(h, module_path())) {
    state.SkipWithError(h.error.c_str());
    return false;
  }
  hosted_dispatch(h, effSetProgram, 0, 3);
  hosted_set_rate(h, rate);
  hosted_set_block_size(h, block);
  hosted_resume(h);
  return true;
}

void process_block(benchmark::State& state) {
  const int32_t frames = static_cast<int32_t>(state.range(0));
  HostedPlugin h;
  if (!open_program(state, h, 44100.0f, 1024)) return;
  const HostMidi chord[4] = {{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 67, 100}}, {0, {0x90, 72, 100}}};
  hosted_send_midi(h, chord, 4);
  std::vector<float> left(frames), right(frames);
  float* out[2] = {left.data(), right.data()};
  for (auto _ : state) {
    hosted_process(h, nullptr, out, frames);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  hosted_close(h);
}
BENCHMARK(process_block)->Arg(64)->Arg(512)->Arg(4096);

// A knob that moves the main wave form (its first form parameter, between two values, so
// every call builds the wave set anew), turned on a thread that never renders: the set is
// built ahead, outside the control lock, and copied in under it. The layout and the taper
// stay as they are, as while a user turns a knob.
void set_wave_param(benchmark::State& state) {
  HostedPlugin h;
  if (!open_program(state, h, static_cast<float>(state.range(0)), 512)) return;
  float v = 0.30f;
  for (auto _ : state) {
    hosted_set_param(h, 2, v);
    v = v == 0.30f ? 0.35f : 0.30f;
  }
  hosted_close(h);
}
BENCHMARK(set_wave_param)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace
