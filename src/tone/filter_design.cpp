// High-pass and low-pass coefficient sets of the Audio EQ Cookbook, stored normalised by a0
// with the feedback signs the run subtracts: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
#include "tone/filter_design.h"

#include <cfloat>
#include <cmath>

#include "tone/filter.h"
#include "tone/exact_math.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kFlush = 1.0e-25f;

inline float flushed(float v) { return std::fabs(v) < kFlush ? 0.0f : v; }

// Corner frequency after the clamps of its kind, written back by the caller.
float clamp_freq(const Filter& f, float rate) {
  float freq = f.freq >= 0.5f ? f.freq : 0.5f;  // also replaces a frequency that is not a number
  if (f.type == FLT_HPF) {
    if (freq < 10.0f) freq = 10.0f;
    // A high-pass has no upper limit, but an infinite corner would make every coefficient
    // not a number; it is designed at the low-pass limit, which passes almost nothing.
    if (std::isinf(freq)) freq = 0.49f * rate;
  } else {
    if (freq < 100.0f) freq = 100.0f;
    if (freq > 0.49f * rate) freq = 0.49f * rate;
  }
  return freq;
}

// The recursion y = … − a1·y1 − a2·y2 is stable exactly when its poles lie strictly inside
// the unit circle: |a2| < 1 and |a1| < 1 + a2. Both sides are sums of two floats, exact in
// double.
bool poles_inside(float a1, float a2) {
  return std::fabs(a2) < 1.0f && std::fabs(static_cast<double>(a1)) < 1.0 + static_cast<double>(a2);
}

// A set whose poles reach the unit circle is moved to the nearest float set that is stable:
// a2 just inside ±1, then |a1| just below 1 + a2. Low corners at high rates get here: cos ω0
// then rounds to 1, the high-pass's poles sit on z = 1 or beyond, and no float set holds the
// design's corner, so the nearest one keeps the double zero at z = 1 with the lowest corner
// single precision can keep.
void pull_inside(float& a1, float& a2) {
  if (!(a2 < 1.0f)) a2 = std::nextafter(1.0f, 0.0f);
  if (!(a2 > -1.0f)) a2 = std::nextafter(-1.0f, 0.0f);
  const double bound = 1.0 + static_cast<double>(a2);
  float m = static_cast<float>(bound);
  while (static_cast<double>(m) >= bound) m = std::nextafter(m, 0.0f);
  if (std::fabs(a1) > m) a1 = std::copysign(m, a1);
}

}  // namespace

bool filter_set_stable(const Filter& f, int32_t set) {
  return set >= 0 && set < f.sets && poles_inside(f.a1[set], f.a2[set]);
}

void design_filter(Filter& f, float rate, int32_t set) {
  // A rate that is not a positive finite number would give coefficients without meaning.
  if (set < 0 || set >= f.sets || !(rate > 0.0f) || std::isinf(rate)) return;
  if (f.q == 0.0f || std::isnan(f.q)) f.q = 0.707f;
  if (f.type != FLT_HPF && f.type != FLT_LPF) {
    if (!(f.freq >= 0.5f)) f.freq = 0.5f;
    return;
  }
  f.freq = clamp_freq(f, rate);
  // A high-pass corner at or above half the rate has sin ω0 ≤ 0: its poles leave the unit
  // circle. It is designed at the low-pass limit instead, which passes almost nothing, and
  // keeps its corner in the record.
  const float corner = f.type == FLT_HPF && f.freq >= 0.5f * rate ? 0.49f * rate : f.freq;

  double w = static_cast<double>(corner) * kTwoPi / static_cast<double>(rate);
  if (w > FLT_MAX) w = FLT_MAX;  // only a huge high-pass corner at a tiny rate gets here
  const float w0 = static_cast<float>(w);
  const float s = exact_sinf(w0);
  const float c = exact_cosf(w0);
  const float alpha = s / (2.0f * f.q);

  float b0, b1, b2, a1;
  if (f.type == FLT_HPF) {
    b0 = (1.0f + c) * 0.5f;
    b1 = -(1.0f + c);
    b2 = (1.0f + c) * 0.5f;
    a1 = -2.0f * c;
  } else {
    b0 = (1.0f - c) * 0.5f;
    b1 = 1.0f - c;
    b2 = (1.0f - c) * 0.5f;
    a1 = static_cast<float>(-2.0 * exact_cos(static_cast<double>(w0)));
  }
  const float a0 = 1.0f + alpha;
  const float a2 = 1.0f - alpha;

  const float g = 1.0f / a0;
  f.b0[set] = flushed(b0 * g);
  f.b1[set] = flushed(b1 * g);
  f.b2[set] = flushed(b2 * g);
  f.a1[set] = flushed(a1 * g);
  f.a2[set] = flushed(a2 * g);
  if (!poles_inside(f.a1[set], f.a2[set])) pull_inside(f.a1[set], f.a2[set]);
}
