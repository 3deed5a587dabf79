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

// Last resort: the nearest float set that is stable, a2 just inside ±1, then |a1| just
// below 1 + a2.
void pull_inside(float& a1, float& a2) {
  if (!(a2 < 1.0f)) a2 = std::nextafter(1.0f, 0.0f);
  if (!(a2 > -1.0f)) a2 = std::nextafter(-1.0f, 0.0f);
  const double bound = 1.0 + static_cast<double>(a2);
  float m = static_cast<float>(bound);
  while (static_cast<double>(m) >= bound) m = std::nextafter(m, 0.0f);
  if (std::fabs(a1) > m) a1 = std::copysign(m, a1);
}

struct Set {
  float b0, b1, b2, a1, a2;
};

// The design in double precision, each coefficient rounded once; the zeros stay exact
// (b1 = ∓2·b0, b2 = b0). Returns the double slack 1 + a1 + a2 in `slack`.
Set design_in_double(int8_t type, double corner, double q, double rate, double& slack) {
  const double w = corner * kTwoPi / rate;
  const double c = exact_cos(w);
  const double alpha = exact_sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  slack = (type == FLT_HPF || type == FLT_LPF) ? (2.0 - 2.0 * c) / a0 : 0.0;
  Set k;
  k.b0 = flushed(static_cast<float>((type == FLT_HPF ? 1.0 + c : 1.0 - c) * 0.5 / a0));
  k.b1 = type == FLT_HPF ? -2.0f * k.b0 : 2.0f * k.b0;
  k.b2 = k.b0;
  k.a1 = flushed(static_cast<float>(-2.0 * c / a0));
  k.a2 = flushed(static_cast<float>((1.0 - alpha) / a0));
  return k;
}

// A set whose poles single precision puts on or beyond the unit circle: at high rates a low
// corner's cos ω0 rounds to 1, and 1 + a1 + a2 (the distance of the poles from z = 1) falls
// below the spacing of floats near 2. No float set holds such a corner. The set is designed
// again, in double precision, at the lowest corner (in steps of a quarter octave) whose
// rounded set is stable and keeps 1 + a1 + a2 within a quarter of its exact value, so the
// response keeps its shape and q instead of a resonance the rounding would add.
Set stable_set(int8_t type, float corner, float q, float rate, Set k) {
  const double top = 0.49 * static_cast<double>(rate);
  for (double fc = corner; fc <= top; fc *= 1.189207115002721) {
    double slack = 0.0;
    const Set t = design_in_double(type, fc, q, rate, slack);
    const double got = 1.0 + static_cast<double>(t.a1) + static_cast<double>(t.a2);
    if (poles_inside(t.a1, t.a2) && std::fabs(got - slack) <= 0.25 * slack) return t;
  }
  pull_inside(k.a1, k.a2);
  return k;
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
  Set k{flushed(b0 * g), flushed(b1 * g), flushed(b2 * g), flushed(a1 * g), flushed(a2 * g)};
  if (!poles_inside(k.a1, k.a2)) k = stable_set(f.type, corner, f.q, rate, k);
  f.b0[set] = k.b0;
  f.b1[set] = k.b1;
  f.b2[set] = k.b2;
  f.a1[set] = k.a1;
  f.a2[set] = k.a2;
}
