// A whole engine as the synth's set-up builds it (bank filled, init, prepared) on channel
// states of its own, without the plug-in object: for engine tests and benchmarks.
#pragma once

#include "engine/channel_state.h"
#include "engine/engine_setup.h"
#include "engine/synth_engine.h"

// The rate and block size the engine was made for, as the synth's record keeps them.
struct EngineCore {
  float sample_rate;
  int32_t block_size;
  ChannelState channels[kMidiChannels];
};

struct StandaloneEngine {
  EngineCore core{};
  SynthEngine* e = nullptr;

  explicit StandaloneEngine(float rate = 44100.0f, int32_t block = 512, int oversampling = 1) {
    core.sample_rate = rate;
    core.block_size = block;
    for (ChannelState& c : core.channels) channel_state_reset(c);
    e = engine_create(&core.channels[0], rate, block, static_cast<int8_t>(oversampling));
  }
  ~StandaloneEngine() { engine_free(e); }
  StandaloneEngine(const StandaloneEngine&) = delete;
  StandaloneEngine& operator=(const StandaloneEngine&) = delete;
};
