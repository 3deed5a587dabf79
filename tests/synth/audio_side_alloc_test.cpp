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
    core_set_param(core, p, static_cast<float>((block * 37) % 100) / 100.0f);
    if (block % 10 == 0) core_select_program(core, 1 + block % 32);
    if (block % 15 == 0) core_state_loaded(core);
    if (block % 7 == 0) core_patch_edited(core);
    counting = true;
    core_midi(core, 0x90, static_cast<int16_t>(40 + block % 40), 100);
    core_midi(core, 0xB0, static_cast<int16_t>(20 + block % 7), static_cast<int16_t>(block % 128));
    core_render(core, nullptr, outs, 256);
    counting = false;
  }
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(releases.load(), 0);
}

}  // namespace

// A host that automates from its process thread makes the change there, with the control
// lock free: change propagation and the hand-over's fill run on the audio thread, so they
// must find room made at the preparation (fresh echo and chorus lines, the curve and lines
// of the other engine rate, the set that carries them, the set's stores) instead of
// allocating it. Each instance is prepared at x1, so a rate-mode change needs the larger
// "x2" room; the values sweep both ends of each range, and the next block takes each change.
TEST(AudioSide, ChangesMadeOnTheAudioThreadAllocateNothing) {
  constexpr int32_t kProgram = -1;
  struct Case {
    const char* name;
    int32_t param;
  };
  for (const Case c : {Case{"echo level", 37}, Case{"echo time", 38}, Case{"gain", 39}, Case{"chorus depth", 36},
                       Case{"rate mode", 41}, Case{"program change", kProgram}}) {
    SynthInstance synth(48000.0f, 64);
    PluginCore& core = synth.core;
    core_set_param(core, 41, 0.1f);  // x1
    core_prepare(core, 48000.0f, 64);
    float left[64], right[64];
    float* outs[2] = {left, right};
    core_midi(core, 0x90, 60, 100);
    core_render(core, nullptr, outs, 64);
    allocations = 0;
    releases = 0;
    uint32_t seed = 12345u;
    for (int change = 0; change < 50; ++change) {
      seed = seed * 1664525u + 1013904223u;
      const float v = change < 2 ? static_cast<float>(1 - change) : static_cast<float>(seed >> 8) / 16777216.0f;
      counting = true;
      if (c.param == kProgram)
        core_select_program(core, static_cast<int32_t>(seed >> 27));
      else
        core_set_param(core, c.param, v);
      core_render(core, nullptr, outs, 64);
      counting = false;
    }
    EXPECT_EQ(allocations.load(), 0) << c.name;
    EXPECT_EQ(releases.load(), 0) << c.name;
  }
}
