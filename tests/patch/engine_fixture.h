// A working engine as the plug-in's set-up leaves it: core defaults, engine constructed,
// bank filled from the factory table, init with its preparation and full recompute.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "engine/synth_engine.h"
#include "framework/plugin_core.h"
#include "patch/bank.h"
#include "patch/patch.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.sample_rate = 44100.0f;
    core_.inv_sample_rate = 1.0f / 44100.0f;
    core_.block_size = 512;
    for (ChannelState& c : core_.channels) channel_state_reset(c);
    engine_ = new SynthEngine;
    engine_construct(*engine_, &core_);
    fill_bank(*engine_);
    engine_init(*engine_);
    core_.engine = engine_;
  }

  void TearDown() override {
    engine_destroy(*engine_);
    delete engine_;
  }

  SynthEngine& e() { return *engine_; }
  Patch& cur() { return *engine_->patch; }

  static bool same_bytes(const Patch& a, const Patch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  PluginCore core_{};
  SynthEngine* engine_ = nullptr;
};
