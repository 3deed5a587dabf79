// An engine as synth_setup builds it, on its own PluginCore, for the engine benchmarks.
#pragma once

#include <cstring>

#include "engine/synth_engine.h"
#include "framework/plugin_core.h"
#include "patch/bank.h"
#include "tone/recompute.h"

struct BenchEngine {
  PluginCore core{};
  SynthEngine* e = nullptr;

  BenchEngine(float rate, int32_t block, int oversampling) {
    core.sample_rate = rate;
    core.inv_sample_rate = 1.0f / rate;
    core.block_size = block;
    for (ChannelState& c : core.channels) {
      std::memset(&c, 0, sizeof c);
      c.volume = c.expression = c.pan_left = c.pan_right = c.bend_factor = 1.0f;
      c.bend_range = 2.0f;
    }
    e = new SynthEngine;
    engine_construct(*e, &core);
    fill_bank(*e);
    e->bank[0].oversampling = static_cast<int8_t>(oversampling);
    engine_init(*e);
  }
  ~BenchEngine() {
    engine_destroy(*e);
    delete e;
  }
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;
};
