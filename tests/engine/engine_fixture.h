// A whole engine as core_setup builds it (bank filled, init, prepared), on its own
// PluginCore, with helpers to change the rate mode, play notes and render frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "standalone_engine.h"
#include "engine/recompute.h"

struct EngineHandle : StandaloneEngine {
  using StandaloneEngine::StandaloneEngine;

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
