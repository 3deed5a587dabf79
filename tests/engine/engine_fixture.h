// A whole engine as synth_setup builds it (bank filled, init, prepared), on its own
// PluginCore, with helpers to change the rate mode, play notes and render frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/synth_engine.h"
#include "framework/plugin_core.h"
#include "patch/bank.h"
#include "tone/recompute.h"

struct EngineHandle {
  PluginCore core{};
  SynthEngine* e = nullptr;

  explicit EngineHandle(float rate = 44100.0f, int32_t block = 512, int oversampling = 1) {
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
  ~EngineHandle() {
    engine_destroy(*e);
    delete e;
  }
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;

  SynthEngine& operator*() { return *e; }
  SynthEngine* operator->() { return e; }
  Patch& patch() { return *e->patch; }

  // Renders frames host samples in pieces of at most the core's block size; returns left.
  std::vector<float> play(int32_t frames, std::vector<float>* right_out = nullptr) {
    std::vector<float> left(frames), right(frames);
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(frames - done, core.block_size);
      float* outs[2] = {left.data() + done, right.data() + done};
      render(*e, nullptr, outs, n);
      done += n;
    }
    if (right_out != nullptr) *right_out = right;
    return left;
  }
  void note_on(int note, int vel = 100) { midi(*e, 0x90, static_cast<int16_t>(note), static_cast<int16_t>(vel)); }
  void note_off(int note) { midi(*e, 0x80, static_cast<int16_t>(note), 0); }
};

inline bool all_finite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

inline float peak(const std::vector<float>& v) {
  float m = 0.0f;
  for (float x : v) m = std::max(m, std::abs(x));
  return m;
}
