// A whole synth instance behind the seam, as a front end makes it: a core with its channel
// states, rate and block size, completed by core_setup (the control side's engine, the
// player and their hand-over), released at the end.
#pragma once

#include "synth/synth_api.h"

struct SynthInstance {
  PluginCore core{};

  explicit SynthInstance(float rate = 44100.0f, int32_t block = 256) {
    core.sample_rate = rate;
    core.block_size = block;
    for (ChannelState& c : core.channels) channel_state_reset(c);
    core_setup(core);
  }
  ~SynthInstance() { core_release(core); }
  SynthInstance(const SynthInstance&) = delete;
  SynthInstance& operator=(const SynthInstance&) = delete;
};
