// Bounds of a swept biquad and the guard's per-piece check.
//
// For a fixed set, y = h ∗ x, so with H the input peak held with a per-sample decay ρ
// (H_n = max_k |x_k|·ρ^(n−k)), |y_n| ≤ H_n · Σ_m |h_m|·ρ^(−m). With poles of radius r < ρ
// and angle θ, the recursion's impulse response is r^m·sin((m+1)θ)/sin θ, bounded by
// r^m/|sin θ| and by (m+1)·r^m; the zeros add at most |b0| + |b1| + |b2|. So
//   Σ_m |h_m|·ρ^(−m) ≤ (|b0| + |b1| + |b2|) · min(1/(1−u)², 1/((1−u)·|sin θ|)),  u = r/ρ,
// and for two real poles p, q also (|b0| + |b1| + |b2|)·(1/(1−|p|/ρ) + 1/(1−|q|/ρ))/|p−q|.
// The guard takes the largest such bound over the sets and blends between them.
#include "tone/filter_guard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tone/filter.h"

namespace {

// Blends sampled between two neighbouring sets; the bound changes smoothly along a blend.
constexpr int kBlendSteps = 16;
// Room above the bound for a sweep slow enough to hear as a filter movement, during which
// the filter is nearly, not exactly, a fixed one.
constexpr double kMargin = 4.0;
// The held input peak decays an eighth as fast as the slowest ringing of the sets.
constexpr double kHoldShare = 0.125;
// A swing of more than this many blend positions per sample is a sweep at audio rate:
// ten full swings across the first two sets every thousand samples.
constexpr float kSwingPerSample = 0.002f;
// Under such a sweep, an output above this multiple of the held input is the pumping
// starting (a resonance fed at its own frequency takes longer to get there).
constexpr float kSweptGain = 2.0f;
// Corner of the calmed control: sweeps at LFO speeds pass, audio-rate sweeps do not.
constexpr double kCalmHz = 30.0;
constexpr double kTwoPi = 6.283185307179586;

struct Coefs {
  double b0, b1, b2, a1, a2;
};

Coefs blend(const Filter& f, int k, int k1, double t) {
  auto at = [&](const float* c) { return c[k] + (static_cast<double>(c[k1]) - c[k]) * t; };
  return Coefs{at(f.b0), at(f.b1), at(f.b2), at(f.a1), at(f.a2)};
}

// Largest pole radius of z² + a1·z + a2.
double pole_radius(const Coefs& c) {
  const double disc = c.a1 * c.a1 - 4.0 * c.a2;
  if (disc < 0.0) return std::sqrt(c.a2);
  const double s = std::sqrt(disc);
  return std::max(std::fabs(-c.a1 + s), std::fabs(-c.a1 - s)) * 0.5;
}

// The weighted gain bound of the header comment for one set, given ρ.
double gain_bound(const Coefs& c, double rho) {
  const double nb = std::fabs(c.b0) + std::fabs(c.b1) + std::fabs(c.b2);
  const double disc = c.a1 * c.a1 - 4.0 * c.a2;
  const double r = pole_radius(c);
  const double v = 1.0 - r / rho;
  double s = 1.0 / (v * v);
  if (disc < 0.0) {
    const double sin_theta = std::sqrt(-disc) / (2.0 * r);
    s = std::min(s, 1.0 / (v * sin_theta));
  } else if (disc > 0.0) {
    const double root = std::sqrt(disc);
    const double p = std::fabs(-c.a1 + root) * 0.5, q = std::fabs(-c.a1 - root) * 0.5;
    s = std::min(s, (1.0 / (1.0 - p / rho) + 1.0 / (1.0 - q / rho)) / root);
  }
  return nb * s;
}

template <class Fn>
void for_each_blend(const Filter& f, Fn&& fn) {
  const int last = f.sets - 1;
  if (last <= 0) {
    fn(blend(f, 0, 0, 0.0));
    return;
  }
  for (int k = 0; k < last; ++k)
    for (int i = 0; i <= kBlendSteps; ++i) fn(blend(f, k, k + 1, static_cast<double>(i) / kBlendSteps));
}

// ρ^n by squaring: plain products, the same on every platform.
float power(float rho, int32_t n) {
  float result = 1.0f;
  for (float p = rho; n > 0; n >>= 1, p *= p)
    if ((n & 1) != 0) result *= p;
  return result;
}

}  // namespace

void filter_guard_design(Filter& f, float rate) {
  f.guard = FilterGuard{std::numeric_limits<float>::infinity(), 0.0f, 1.0f};
  double r_max = 0.0;
  for_each_blend(f, [&](const Coefs& c) { r_max = std::max(r_max, pole_radius(c)); });
  if (!(r_max < 1.0) || !(rate > 0.0f)) return;
  const double rho = 1.0 - (1.0 - r_max) * kHoldShare;
  double gain = 0.0;
  for_each_blend(f, [&](const Coefs& c) { gain = std::max(gain, gain_bound(c, rho)); });
  // A decay rounded towards 1 and a gain rounded up only widen the bound.
  float decay = static_cast<float>(rho);
  if (static_cast<double>(decay) < rho) decay = std::nextafter(decay, 1.0f);
  const double bound = gain * kMargin;
  if (!(bound < std::numeric_limits<float>::max()) || !(decay < 1.0f)) return;
  f.guard.gain = std::nextafter(static_cast<float>(bound), std::numeric_limits<float>::infinity());
  f.guard.decay = decay;
  // The one pole's step in plain arithmetic (ω for 1 − e^−ω, small at every engine rate),
  // so that a calmed voice sounds the same on every system.
  f.guard.calm = static_cast<float>(std::min(1.0, kTwoPi * kCalmHz / static_cast<double>(rate)));
}

float wave_swing(const float* wave, int32_t len) {
  if (wave == nullptr || len <= 1) return 0.0f;
  double moved = 0.0, lo = wave[0], hi = wave[0];
  for (int32_t i = 0; i < len; ++i) {
    const double v = wave[i], next = wave[i + 1 < len ? i + 1 : 0];
    moved += std::fabs(next - v);
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  const double swing = moved - 2.0 * (hi - lo);
  return swing > 0.0 ? static_cast<float>(swing / len) : 0.0f;
}

bool blend_swept_fast(float wave_swing, float depth, float step) {
  return wave_swing * std::fabs(depth) * std::fabs(step) > kSwingPerSample;
}

bool filter_guard_piece(Filter& f, float in_peak, float out_peak, bool swept, int32_t n) {
  if (!(f.guard.gain < std::numeric_limits<float>::infinity()) || n <= 0) return false;
  // Every sample of the piece saw at most the larger of the two peaks.
  const float held = std::max(in_peak, f.held);
  f.held = std::max(in_peak, f.held * power(f.guard.decay, n));
  const bool met = !(out_peak <= f.guard.gain * held);
  const bool pumping = swept && out_peak > kSweptGain * held;
  if (!met && !pumping) return false;
  filter_guard_calm(f);
  f.tripped = true;
  const float state = std::max(std::fabs(f.y1), std::fabs(f.y2));
  if (state > held) {
    const float s = held / state;
    f.y1 *= s;
    f.y2 *= s;
  }
  return true;
}

void filter_guard_calm(Filter& f) {
  if (!f.pumped) f.calm_h = -1.0f;
  f.pumped = true;
}

void filter_guard_reset(Filter& f) {
  f.pumped = false;
  f.calm_h = -1.0f;
}
