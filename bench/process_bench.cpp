// Time per processReplacing call of the built module, driven through the host library as a
// DAW drives it: a four-note chord of a factory program, blocks of several lengths.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/hosted_plugin.h"

namespace {

void process_block(benchmark::State& state) {
  const int32_t frames = static_cast<int32_t>(state.range(0));
  HostedPlugin h;
  if (!hosted_open(h, HALVERN_MODULE_PATH)) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  hosted_dispatch(h, effSetProgram, 0, 3);
  hosted_set_rate(h, 44100.0f);
  hosted_set_block_size(h, 1024);
  hosted_resume(h);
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

}  // namespace
