// A whole engine as synth_setup builds it (bank filled, init, prepared) on its own
// PluginCore, without the plug-in object: for engine tests and benchmarks.
#pragma once

#include "engine/synth_engine.h"
#include "framework/plugin_core.h"
#include "patch/bank.h"

struct StandaloneEngine {
  PluginCore core{};
  SynthEngine* e = nullptr;

  explicit StandaloneEngine(float rate = 44100.0f, int32_t block = 512, int oversampling = 1) {
    core.sample_rate = rate;
    core.inv_sample_rate = 1.0f / rate;
    core.block_size = block;
    for (ChannelState& c : core.channels) channel_state_reset(c);
    e = new SynthEngine;
    engine_construct(*e, &core);
    fill_bank(*e);
    e->bank[0].oversampling = static_cast<int8_t>(oversampling);
    engine_init(*e);
  }
  ~StandaloneEngine() {
    engine_destroy(*e);
    delete e;
  }
  StandaloneEngine(const StandaloneEngine&) = delete;
  StandaloneEngine& operator=(const StandaloneEngine&) = delete;
};
