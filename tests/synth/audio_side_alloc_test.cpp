// The audio side takes every kind of change without allocating or freeing: between blocks
// the control side changes parameters (new wave sets, the rate mode, new echo and chorus
// lines), programs and state, and only the audio calls are counted.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "synth/synth_api.h"
#include "synth_instance.h"

namespace {

TEST(AudioSide, TakesChangesWithoutAllocatingOrFreeing) {
  SynthInstance synth(48000.0f, 256);
  PluginCore& core = synth.core;
  ASSERT_NE(core.player, nullptr);
  float left[256], right[256];
  float* outs[2] = {left, right};
  constexpr int kChanged[] = {0, 2, 9, 12, 15, 21, 23, 35, 36, 38, 39, 41};
  allocations = 0;
  releases = 0;
  for (int block = 0; block < 120; ++block) {
    const int p = kChanged[block % 12];
    synth_set_param(core, p, static_cast<float>((block * 37) % 100) / 100.0f);
    if (block % 10 == 0) synth_select_program(core, 1 + block % 32);
    if (block % 15 == 0) synth_state_loaded(core);
    if (block % 7 == 0) synth_patch_edited(core);
    counting = true;
    synth_midi(core, 0x90, static_cast<int16_t>(40 + block % 40), 100);
    synth_midi(core, 0xB0, static_cast<int16_t>(20 + block % 7), static_cast<int16_t>(block % 128));
    synth_render(core, nullptr, outs, 256);
    counting = false;
  }
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(releases.load(), 0);
}

}  // namespace
