// The voice low-pass's guard: its bound is never met by a fixed blend of the sets, whatever
// the input (so no sound that does not pump changes), and a sweep that pumps is held to it
// and calmed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tone/filter.h"
#include "tone/filter_design.h"
#include "tone/filter_guard.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A voice low-pass as the engine sets it up: sets at 1, 10 and 20 kHz, q = reso × 0.07.
struct VoiceFilter {
  Filter f;
  std::unique_ptr<float[]> control;
  VoiceFilter(float rate, int reso, int32_t n) : control(new float[static_cast<size_t>(n)]{}) {
    filter_default(f);
    f.type = FLT_LPF;
    EXPECT_TRUE(use_three_sets(f, &control));
    const float corners[3] = {1000.0f, 10000.0f, 20000.0f};
    for (int k = 0; k < 3; ++k) {
      f.freq = corners[k];
      f.q = static_cast<float>(reso) * 0.07f;
      design_filter(f, rate, k);
    }
    filter_guard_design(f, rate);
  }
  ~VoiceFilter() { filter_release(f); }
};

// The input that drives a fixed filter hardest: the signs of its impulse response, reversed,
// so that one output sums |h| over the whole response; then a square wave at the corner.
std::vector<float> hardest_input(VoiceFilter& v, float position, int32_t n) {
  std::vector<float> h(static_cast<size_t>(n), 0.0f);
  h[0] = 1.0f;
  for (int32_t i = 0; i < n; ++i) v.control[i] = position;
  filter_run(v.f, h.data(), n);
  filter_clear(v.f);
  std::vector<float> x(static_cast<size_t>(2 * n));
  for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] = h[static_cast<size_t>(n - 1 - i)] < 0.0f ? -1.0f : 1.0f;
  return x;
}

TEST(FilterGuard, NoFixedBlendMeetsTheBound) {
  constexpr int32_t kN = 1 << 15;
  for (float rate : {16000.0f, 88200.0f, 96000.0f, 384000.0f, 1536000.0f})
    for (int reso : {1, 11, 60, 140, 255})
      for (float position : {0.0f, 0.13f, 0.5f, 0.77f, 1.0f}) {
        VoiceFilter v(rate, reso, kN);
        ASSERT_LT(v.f.guard.gain, INFINITY) << rate << " Hz, reso " << reso;
        std::vector<float> x = hardest_input(v, position, kN);
        const double corner = 1000.0 * std::pow(10.0, std::min(1.0f, 2.0f * position));
        for (int32_t i = kN; i < 2 * kN; ++i)
          x[static_cast<size_t>(i)] = std::sin(2.0 * kPi * corner * (i - kN) / rate) < 0.0 ? -1.0f : 1.0f;
        for (int32_t at = 0; at < 2 * kN; at += kN) {
          filter_run(v.f, x.data() + at, kN);
          EXPECT_FALSE(filter_guard_piece(v.f, v.f.run_in, v.f.run_out, false, kN))
              << rate << " Hz, reso " << reso << ", position " << position << ", at " << at;
          EXPECT_FALSE(v.f.pumped);
        }
      }
}

TEST(FilterGuard, APumpingSweepIsHeldToTheBoundAndCalmed) {
  constexpr float kRate = 96000.0f;
  constexpr int32_t kPiece = 128, kPieces = 400;
  VoiceFilter v(kRate, 255, kPiece);
  // A steady tone near the 1 kHz set's resonance while the blend flips between the first
  // two sets every 12 samples (4 kHz): the recursion takes energy from every flip.
  float peak = 0.0f, calmed_peak = 0.0f;
  bool tripped = false;
  for (int32_t p = 0; p < kPieces; ++p) {
    std::vector<float> buf(kPiece);
    for (int32_t i = 0; i < kPiece; ++i) {
      const int32_t t = p * kPiece + i;
      buf[static_cast<size_t>(i)] = 0.1f * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * t / kRate));
      v.control[i] = (t / 12) % 2 == 0 ? 0.0f : 0.4f;
    }
    filter_run(v.f, buf.data(), kPiece);
    tripped |= filter_guard_piece(v.f, v.f.run_in, v.f.run_out, true, kPiece);
    for (float y : buf) {
      ASSERT_TRUE(std::isfinite(y));
      peak = std::max(peak, std::fabs(y));
      if (p > kPieces / 2) calmed_peak = std::max(calmed_peak, std::fabs(y));
    }
  }
  EXPECT_TRUE(tripped);
  EXPECT_TRUE(v.f.pumped);
  EXPECT_LE(peak, v.f.guard.gain * 0.1f);
  // Calmed, the filter sees the sweep's mean and rings at its resonance like a fixed one.
  EXPECT_LT(calmed_peak, 0.1f * 20.0f);
  filter_guard_reset(v.f);
  EXPECT_FALSE(v.f.pumped);
}

}  // namespace
