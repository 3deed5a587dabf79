#include "engine/engine_rate.h"

#include <new>
#include <utility>

#include "engine/synth_engine.h"
#include "tone/exact_math.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

bool host_rate_ok(float sample_rate) {
  return sample_rate >= kMinHostRate && sample_rate <= kMaxHostRate;  // false for NaN
}

bool block_size_ok(int32_t block_size) { return block_size >= 1 && block_size <= kMaxBlockSize; }

int32_t patch_os(const Patch& p) { return p.oversampling == 2 ? 2 : 1; }

void rate_increments(SynthEngine& e, float host_rate, int32_t os) {
  for (int n = 0; n < kNotes; ++n) {
    const float period = host_rate / e.note_freq[n];
    // Single precision throughout, like every derived value of the engine.
    int32_t p = static_cast<int32_t>((period + 0.5f) * static_cast<float>(os));
    // The top notes at the lowest accepted rates would round to a period of 0 samples.
    if (p < 1) p = 1;
    e.tbl_inc[n] = static_cast<float>(e.tbl_len[n]) / static_cast<float>(p);
  }
}

void rate_voice_clocks(SynthEngine& e) {
  if (!(e.rate > 0.0f)) return;
  const float us = 1000000.0f / e.rate;
  for (Voice& v : e.voice) v.us_per_smp = us;
}

void fill_curve(float* curve, int32_t c) {
  if (curve == nullptr || c <= 0) return;
  const float s = static_cast<float>(kPi / c);
  for (int32_t i = 0; i < c; ++i) {
    const float x = static_cast<float>(i) * s;  // single-precision product, double subtraction
    curve[i] = (exact_sinf(static_cast<float>(x - kPi / 2)) + 1.0f) * 0.5f;
  }
}

void repoint_curves(SynthEngine& e) {
  for (Voice& v : e.voice) {
    if (v.env == nullptr) continue;
    for (int k = 0; k < v.env_count; ++k) {
      v.env[k].curve = e.curve.get();
      v.env[k].curve_len = e.curve == nullptr ? 0 : e.curve_len;
    }
  }
}

void set_engine_rate(SynthEngine& e, float rate) {
  if (rate == e.rate) return;
  e.rate = rate;
  for (Filter& f : e.vflt) filter_clear(f);
  filter_clear(e.hpf);
  filter_clear(e.lpf);
}

bool replace_floats(std::unique_ptr<float[]>& p, int32_t n) {
  std::unique_ptr<float[]> fresh(n > 0 ? new (std::nothrow) float[static_cast<size_t>(n)]() : nullptr);
  p = std::move(fresh);  // takes the new array, then frees the old
  return p != nullptr;
}
