// A working engine as the plug-in's set-up leaves it (engine_create on the core's channel
// state, rate and block size), with the core pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine_setup.h"
#include "engine/synth_engine.h"
#include "patch/patch.h"
#include "synth/plugin_core.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.sample_rate = 44100.0f;
    core_.block_size = 512;
    for (ChannelState& c : core_.channels) channel_state_reset(c);
    engine_ = engine_create(&core_.channels[0], core_.sample_rate, core_.block_size);
    ASSERT_NE(engine_, nullptr);
    core_.engine = engine_;
  }

  void TearDown() override { engine_free(engine_); }

  SynthEngine& e() { return *engine_; }
  Patch& cur() { return *engine_->patch; }

  static bool same_bytes(const Patch& a, const Patch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  PluginCore core_{};
  SynthEngine* engine_ = nullptr;
};
