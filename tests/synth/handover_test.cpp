// The hand-over between the control side's engine and the player: changes arrive at the
// player's next engine call and leave it exactly as an edit in place would, controllers
// flow back to the control side, and a set filled before a controller moved keeps the
// controller's newer value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/recompute.h"
#include "engine/synth_engine.h"
#include "patch/patch.h"
#include "synth/handover.h"
#include "synth/synth_api.h"
#include "synth_instance.h"

namespace {

class HandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(core.engine, nullptr);
    ASSERT_NE(core.player, nullptr);
  }

  void render(int32_t frames = 256) {
    float* outs[2] = {left, right};
    core_render(core, nullptr, outs, frames);
  }

  // The derived state the player plays equals the control engine's.
  void expect_alike() {
    const SynthEngine& c = *core.engine;
    const SynthEngine& p = *core.player;
    ASSERT_EQ(c.store_len, p.store_len);
    const size_t bytes = static_cast<size_t>(c.store_len) * sizeof(float);
    EXPECT_EQ(std::memcmp(c.store_main.get(), p.store_main.get(), bytes), 0);
    EXPECT_EQ(std::memcmp(c.store_mod.get(), p.store_mod.get(), bytes), 0);
    EXPECT_EQ(std::memcmp(c.store_lfo.get(), p.store_lfo.get(), bytes), 0);
    EXPECT_EQ(std::memcmp(c.patch, p.patch, sizeof(Patch)), 0);
    EXPECT_EQ(c.main_lvl, p.main_lvl);
    EXPECT_EQ(c.sub_lvl, p.sub_lvl);
    EXPECT_EQ(c.sub_ratio, p.sub_ratio);
    EXPECT_EQ(c.lfo_to_amp, p.lfo_to_amp);
    EXPECT_EQ(c.lfo_to_pitch, p.lfo_to_pitch);
    EXPECT_EQ(c.lfo_to_flt, p.lfo_to_flt);
    EXPECT_EQ(c.rate, p.rate);
    EXPECT_EQ(c.echo.len, p.echo.len);
    EXPECT_EQ(c.chorus.span, p.chorus.span);
    EXPECT_EQ(c.sub_tbl - c.tbl_main, p.sub_tbl - p.tbl_main);
    EXPECT_EQ(c.lpf.b0[0], p.lpf.b0[0]);
    EXPECT_EQ(c.vflt[3].a1[2], p.vflt[3].a1[2]);
  }

  SynthInstance synth;
  PluginCore& core = synth.core;
  float left[256] = {};
  float right[256] = {};
};

TEST_F(HandoverTest, ChangesReachThePlayerAtItsNextEngineCall) {
  core_select_program(core, 3);
  const float before = core.player->main_lvl;
  core_set_param(core, 39, 0.25f);  // gain
  EXPECT_EQ(core.player->main_lvl, before);  // nothing reaches the player before it plays
  render();
  expect_alike();
  core_set_param(core, 0, 0.3f);   // a new wave set
  core_set_param(core, 41, 0.2f);  // x2: the rate, the curve and every table
  core_set_param(core, 38, 0.5f);  // a new echo line
  render();
  expect_alike();
  EXPECT_EQ(core.player->rate, 88200.0f);
}

// A set of another engine rate gives the player's filters another rate's coefficients: the
// state the old ones left is cleared as the set is taken; a set of the same rate keeps it.
TEST_F(HandoverTest, ASetOfAnotherRateClearsThePlayersFilterState) {
  core_midi(core, 0x90, 60, 100);
  render();
  const SynthEngine& p = *core.player;
  auto sounding = [&] { return p.vflt[0].y1 != 0.0f && p.hpf.y1 != 0.0f && p.lpf.y1 != 0.0f; };
  ASSERT_TRUE(sounding());
  core_set_param(core, 23, 0.5f);  // resonance: same rate
  core_midi(core, 0xD0, 0, 0);     // the player takes the set at its next engine call
  EXPECT_TRUE(sounding());
  ASSERT_EQ(p.rate, 88200.0f);
  core_set_param(core, 41, 0.1f);  // x1
  core_midi(core, 0xD0, 0, 0);
  EXPECT_EQ(p.rate, 44100.0f);
  for (const Filter* f : {&p.vflt[0], &p.hpf, &p.lpf}) {
    EXPECT_EQ(f->y1, 0.0f);
    EXPECT_EQ(f->y2, 0.0f);
    EXPECT_EQ(f->x1, 0.0f);
  }
}

TEST_F(HandoverTest, ANoteStartedAfterAChangeUsesTheChangedEnvelope) {
  core_set_param(core, 30, 0.9f);  // attack time of the edited envelope
  const int32_t attack = core.engine->patch->env[0].tx[0];
  core_midi(core, 0x90, 60, 100);
  EXPECT_EQ(core.player->patch->env[0].tx[0], attack);
  EXPECT_GT(core.player->voice[0].env[0].t_end[0], 0);
}

TEST_F(HandoverTest, ControllersFlowBackToTheControlSide) {
  core_midi(core, 0xB0, 21, 127);  // sub_tune
  core_midi(core, 0xB0, 1, 90);    // modulation wheel
  core_midi(core, 0xB0, 26, 10);   // lfo_lpf
  char text[64];
  core_get_param(core, 10, text);   // the control side catches up before it reads
  EXPECT_EQ(core.engine->patch->sub_tune, core.player->patch->sub_tune);
  EXPECT_EQ(core.engine->mod_wheel, core.player->mod_wheel);
  expect_alike();
}

TEST_F(HandoverTest, ASetFilledBeforeAControllerMovedKeepsTheControllersValue) {
  core_midi(core, 0xB0, 21, 127);
  core_midi(core, 0xB0, 24, 0);
  const float tune = core.player->patch->sub_tune;
  const int8_t amp = core.player->patch->lfo_amp;
  // The name field hands the record over without first bringing in the controllers.
  core_patch_edited(core);
  render();
  EXPECT_EQ(core.player->patch->sub_tune, tune);
  EXPECT_EQ(core.player->patch->lfo_amp, amp);
  char text[64];
  core_get_param(core, 10, text);
  expect_alike();
}

TEST_F(HandoverTest, PreparationMakesBothEnginesAlike) {
  core_set_param(core, 0, 0.5f);
  core_midi(core, 0xB0, 22, 64);
  core_prepare(core, 48000.0f, 128);
  expect_alike();
  EXPECT_EQ(core.player->host_rate, 48000.0f);
  render(128);
  expect_alike();
}

// What each store was built from travels with it to the player, so a preparation for the
// layout it was built in keeps the player's stores as well as the control side's; after a
// preparation for another rate both hold what an instance made at that rate holds.
TEST_F(HandoverTest, PreparationsKeepTheStoresTheyWereBuiltForAndOnlyThose) {
  struct Step {
    int program;  // selected (and played) before the preparation
    float rate;
    int32_t block;
    bool kept;
  };
  const Step steps[] = {{5, 44100.0f, 256, true}, {9, 44100.0f, 128, true}, {9, 48000.0f, 128, false},
                        {2, 48000.0f, 128, true}, {2, 22050.0f, 64, false}, {7, 44100.0f, 256, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "program " << s.program << ", " << s.rate << " Hz, block " << s.block);
    core_select_program(core, s.program);
    render(64);  // the player takes the program's stores from the control side
    expect_alike();
    const SynthEngine& p = *core.player;
    for (int k = 0; k < 3; ++k) {  // and knows what they were built from, as the control side does
      const WaveInputs& a = core.engine->store_inputs[k];
      const WaveInputs& b = p.store_inputs[k];
      EXPECT_TRUE(b.valid) << k;
      EXPECT_TRUE(a.valid == b.valid && a.anti == b.anti && a.scc == b.scc && std::memcmp(&a.form, &b.form, sizeof a.form) == 0) << k;
    }
    const float* before[3] = {p.store_main.get(), p.store_mod.get(), p.store_lfo.get()};
    core.sample_rate = s.rate;
    core.block_size = s.block;
    core_prepare(core, s.rate, s.block);
    const float* after[3] = {p.store_main.get(), p.store_mod.get(), p.store_lfo.get()};
    SynthInstance made(s.rate, s.block);
    core_select_program(made.core, s.program);
    const SynthEngine& m = *made.core.engine;
    ASSERT_EQ(p.store_len, m.store_len);
    const size_t bytes = static_cast<size_t>(m.store_len) * sizeof(float);
    const float* expected[3] = {m.store_main.get(), m.store_mod.get(), m.store_lfo.get()};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(after[k] == before[k], s.kept) << k;
      EXPECT_EQ(std::memcmp(after[k], expected[k], bytes), 0) << k;
    }
    expect_alike();
    render(s.block);
    expect_alike();
  }
}

}  // namespace

namespace {

float peak_of(const std::vector<float>& v) {
  float m = 0.0f;
  for (float x : v) m = std::max(m, std::abs(x));
  return m;
}

// Changes made between core_defer_begin and core_defer_end reach the player as the same
// changes made one by one do: the same records, stores, levels and sound.
TEST(DeferredChanges, OneRecomputeLeavesWhatEachChangeWould) {
  SynthInstance one_by_one, deferred;
  const auto changes = [](PluginCore& core) {
    core_set_param(core, 0, 0.35f);   // wave form
    core_set_param(core, 23, 0.6f);   // resonance
    core_select_program(core, 7);
    core_set_param(core, 12, 0.8f);   // modulation wave, in the new program
    core_set_param(core, 41, 0.2f);   // rate mode
    core_set_param(core, 27, 0.5f);   // an envelope level: no recompute of its own
  };
  changes(one_by_one.core);
  core_defer_begin(deferred.core);
  changes(deferred.core);
  core_defer_end(deferred.core);

  std::vector<float> out[2][2];
  SynthInstance* both[2] = {&one_by_one, &deferred};
  for (int k = 0; k < 2; ++k) {
    PluginCore& core = both[k]->core;
    EXPECT_EQ(std::memcmp(core.engine->bank, both[0]->core.engine->bank, sizeof(Patch) * kBankSlots), 0);
    core_midi(core, 0x90, 60, 100);
    for (std::vector<float>& o : out[k]) o.assign(4096, 0.0f);
    for (int32_t at = 0; at < 4096; at += 256) {
      float* outs[2] = {out[k][0].data() + at, out[k][1].data() + at};
      core_render(core, nullptr, outs, 256);
    }
  }
  const SynthEngine& a = *one_by_one.core.player;
  const SynthEngine& b = *deferred.core.player;
  ASSERT_EQ(a.store_len, b.store_len);
  const size_t bytes = static_cast<size_t>(a.store_len) * sizeof(float);
  EXPECT_EQ(std::memcmp(a.store_main.get(), b.store_main.get(), bytes), 0);
  EXPECT_EQ(std::memcmp(a.store_mod.get(), b.store_mod.get(), bytes), 0);
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.vflt[0].a1[0], b.vflt[0].a1[0]);
  EXPECT_EQ(out[0][0], out[1][0]);
  EXPECT_EQ(out[0][1], out[1][1]);
  EXPECT_GT(peak_of(out[0][0]), 0.0f);
}

}  // namespace

namespace {

// The changes of a batch are propagated once, for the record they leave: the stores are
// those the changes made one by one leave.
TEST(Batch, OnePropagationLeavesWhatEachChangeAloneLeaves) {
  SynthInstance plain, batched;
  PluginCore& core = batched.core;
  core_set_param(plain.core, 0, 0.45f);
  core_set_param(plain.core, 13, 0.3f);
  core_defer_begin(core);
  core_set_param(core, 0, 0.45f);
  core_set_param(core, 13, 0.3f);
  core_defer_end(core);
  SynthEngine& e = *core.engine;
  const size_t bytes = static_cast<size_t>(e.store_len) * sizeof(float);
  EXPECT_EQ(std::memcmp(e.store_main.get(), plain.core.engine->store_main.get(), bytes), 0);
  EXPECT_EQ(std::memcmp(e.store_mod.get(), plain.core.engine->store_mod.get(), bytes), 0);
  EXPECT_EQ(std::memcmp(e.store_lfo.get(), plain.core.engine->store_lfo.get(), bytes), 0);
}

}  // namespace
