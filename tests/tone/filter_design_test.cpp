#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <limits>
#include <vector>
#include <algorithm>

#include "tone/filter.h"
#include "tone/filter_design.h"

namespace {

struct Coeffs {
  float b0, b1, b2, a1, a2;
};

Coeffs set_of(const Filter& f, int k) { return {f.b0[k], f.b1[k], f.b2[k], f.a1[k], f.a2[k]}; }

Filter one_set(int8_t type, float freq, float q) {
  Filter f;
  filter_default(f);
  f.type = type;
  f.freq = freq;
  f.q = q;
  return f;
}

// The cookbook's high-pass and low-pass in double precision, normalised by a0.
Coeffs cookbook(int8_t type, double freq, double q, double rate) {
  const double w0 = 2.0 * std::numbers::pi * freq / rate;
  const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
  const double b0 = (type == FLT_HPF ? 1.0 + c : 1.0 - c) * 0.5;
  const double b1 = type == FLT_HPF ? -(1.0 + c) : 1.0 - c;
  return {float(b0 / a0), float(b1 / a0), float(b0 / a0), float(-2.0 * c / a0), float((1.0 - alpha) / a0)};
}

void expect_near(const Coeffs& got, const Coeffs& want, double tol) {
  EXPECT_NEAR(got.b0, want.b0, tol);
  EXPECT_NEAR(got.b1, want.b1, tol);
  EXPECT_NEAR(got.b2, want.b2, tol);
  EXPECT_NEAR(got.a1, want.a1, tol);
  EXPECT_NEAR(got.a2, want.a2, tol);
}

TEST(DesignFilter, ClampsAreWrittenBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int8_t type;
    float freq, q, rate;
    float freq_after, q_after;
  };
  const Case cases[] = {
      {FLT_HPF, 5.0f, 0.9f, 44100.0f, 10.0f, 0.9f},
      {FLT_HPF, 30000.0f, 0.9f, 44100.0f, 30000.0f, 0.9f},  // no upper limit
      {FLT_LPF, 30000.0f, 0.9f, 44100.0f, 0.49f * 44100.0f, 0.9f},
      {FLT_LPF, 30000.0f, 0.9f, 88200.0f, 30000.0f, 0.9f},
      {FLT_LPF, 50.0f, 0.0f, 44100.0f, 100.0f, 0.707f},
      {FLT_LPF, 1000.0f, 7.0f, 44100.0f, 1000.0f, 7.0f},
      {FLT_LPF, 20000.0f, 0.0f, 32000.0f, 15680.0f, 0.707f},
      {FLT_LPF, nan, nan, 44100.0f, 100.0f, 0.707f},
      {FLT_HPF, nan, 0.9f, 44100.0f, 10.0f, 0.9f},
      {FLT_HPF, -3.0f, 0.9f, 44100.0f, 10.0f, 0.9f},
      {FLT_LPF, inf, 0.9f, 44100.0f, 0.49f * 44100.0f, 0.9f},
      {FLT_HPF, inf, 0.9f, 44100.0f, 0.49f * 44100.0f, 0.9f},  // an infinite corner is held
  };
  for (const Case& c : cases) {
    Filter f = one_set(c.type, c.freq, c.q);
    design_filter(f, c.rate, 0);
    EXPECT_EQ(f.freq, c.freq_after) << "type " << int{c.type} << " freq " << c.freq;
    EXPECT_EQ(f.q, c.q_after) << "type " << int{c.type} << " freq " << c.freq;
    const Coeffs k = set_of(f, 0);
    for (float v : {k.b0, k.b1, k.b2, k.a1, k.a2}) EXPECT_TRUE(std::isfinite(v)) << c.freq;
  }
  EXPECT_EQ(0.49f * 44100.0f, 21609.0f);
}

TEST(DesignFilter, MatchesTheCookbook) {
  struct Case {
    int8_t type;
    float freq, q, rate;
  };
  const Case cases[] = {{FLT_HPF, 10.0f, 0.9f, 44100.0f},   {FLT_HPF, 250.0f, 0.9f, 48000.0f},
                        {FLT_LPF, 1000.0f, 0.707f, 44100.0f}, {FLT_LPF, 10000.0f, 7.0f, 88200.0f},
                        {FLT_LPF, 21609.0f, 0.9f, 44100.0f}};
  for (const Case& c : cases) {
    Filter f = one_set(c.type, c.freq, c.q);
    design_filter(f, c.rate, 0);
    expect_near(set_of(f, 0), cookbook(c.type, c.freq, c.q, c.rate), 2e-5);
  }
}

TEST(DesignFilter, HighAndLowPassShareTheirPoles) {
  for (float freq : {10.0f, 440.0f, 5000.0f, 15000.0f}) {
    Filter hp = one_set(FLT_HPF, freq, 0.9f), lp = one_set(FLT_LPF, freq < 100 ? 100 : freq, 0.9f);
    hp.freq = lp.freq;
    design_filter(hp, 44100.0f, 0);
    design_filter(lp, 44100.0f, 0);
    const Coeffs h = set_of(hp, 0), l = set_of(lp, 0);
    EXPECT_EQ(h.a2, l.a2) << freq;
    EXPECT_NEAR(h.a1, l.a1, 2e-7f) << freq;  // single- against double-precision cosine
    EXPECT_EQ(h.b0, h.b2);
    EXPECT_EQ(h.b1, -2.0f * h.b0);
    EXPECT_EQ(l.b0, l.b2);
    EXPECT_EQ(l.b1, 2.0f * l.b0);
  }
}

TEST(DesignFilter, OutOfRangeSetOrRateChangesNothing) {
  Filter v;
  filter_default(v);
  v.type = FLT_LPF;
  v.freq = 1000.0f;
  v.q = 0.0f;
  ASSERT_TRUE(use_three_sets(v, nullptr));
  for (int k = 0; k < 3; ++k) v.b0[k] = v.b1[k] = v.b2[k] = v.a1[k] = v.a2[k] = 9.0f;
  design_filter(v, 44100.0f, 3);
  design_filter(v, 44100.0f, -1);
  design_filter(v, 0.0f, 0);
  design_filter(v, std::numeric_limits<float>::quiet_NaN(), 0);
  design_filter(v, -44100.0f, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v.b0[k] + v.b1[k] + v.b2[k] + v.a1[k] + v.a2[k], 45.0f);
  EXPECT_EQ(v.q, 0.0f);  // nothing is written back either

  Filter hp = one_set(FLT_HPF, 100.0f, 0.9f);
  for (float& c : hp.own) c = 9.0f;
  design_filter(hp, 44100.0f, 1);
  for (float c : hp.own) EXPECT_EQ(c, 9.0f);

  // The design never touches the run state.
  hp.x1 = 1.0f, hp.x2 = 2.0f, hp.y1 = 3.0f, hp.y2 = 4.0f;
  design_filter(hp, 44100.0f, 0);
  EXPECT_EQ(hp.x1 + hp.x2 + hp.y1 + hp.y2, 10.0f);
  filter_release(v);
}

TEST(DesignFilter, VoiceFilterSetsAndTheZeroFlush) {
  Filter v;
  filter_default(v);
  v.type = FLT_LPF;
  ASSERT_TRUE(use_three_sets(v, nullptr));
  const float freqs[] = {1000.0f, 10000.0f, 20000.0f};
  v.q = 100 * 0.07f;
  for (int k = 0; k < 3; ++k) {
    v.freq = freqs[k];
    design_filter(v, 32000.0f, k);
  }
  EXPECT_EQ(v.freq, 15680.0f);
  for (int k = 0; k < 3; ++k) expect_near(set_of(v, k), cookbook(FLT_LPF, k == 2 ? 15680 : freqs[k], v.q, 32000), 2e-5);
  filter_release(v);

  // A quality factor of 1e-30 makes a0 huge: everything but a2 falls below 1e-25 and is
  // stored as exactly 0.
  Filter lp = one_set(FLT_LPF, 100.0f, 1.0e-30f);
  design_filter(lp, 44100.0f, 0);
  const Coeffs k = set_of(lp, 0);
  EXPECT_EQ(k.b0, 0.0f);
  EXPECT_EQ(k.b1, 0.0f);
  EXPECT_EQ(k.b2, 0.0f);
  EXPECT_EQ(k.a1, 0.0f);
  EXPECT_NEAR(k.a2, -1.0f, 1e-6f);
}

}  // namespace

// Largest pole radius of z² + a1·z + a2, in double from the stored floats.
double pole_radius(float a1f, float a2f) {
  const double a1 = a1f, a2 = a2f, d = a1 * a1 - 4.0 * a2;
  if (d < 0.0) return std::sqrt(a2);
  const double r = std::sqrt(d);
  return std::max(std::abs((-a1 + r) / 2.0), std::abs((-a1 - r) / 2.0));
}

// Every set the engine designs: the global high-pass over its corner range, the global
// low-pass over its range, and the three voice sets at every resonance, at engine rates from
// the lowest host rate to the highest host rate at x2.
TEST(DesignFilter, EverySetHasItsPolesInsideTheUnitCircle) {
  const float rates[] = {1000.0f,   2000.0f,   8000.0f,   44100.0f,  96000.0f,  192000.0f, 300000.0f, 352800.0f,
                         384000.0f, 400000.0f, 705600.0f, 768000.0f, 800000.0f, 1536000.0f};
  struct Design {
    int8_t type;
    float freq, q;
  };
  std::vector<Design> designs;
  for (float hp : {10.0f, 10.5f, 12.0f, 20.0f, 50.0f, 382.0f, 1500.0f}) designs.push_back({FLT_HPF, hp, 1.0f});
  for (float lp : {100.0f, 101.0f, 150.0f, 1000.0f, 20000.0f, 1e9f}) designs.push_back({FLT_LPF, lp, 1.0f});
  for (int reso = 0; reso < 256; reso += 5)
    for (float corner : {1000.0f, 10000.0f, 20000.0f}) designs.push_back({FLT_LPF, corner, float(reso) * 0.07f});
  int moved = 0;
  for (float rate : rates)
    for (const Design& d : designs) {
      Filter f = one_set(d.type, d.freq, d.q);
      design_filter(f, rate, 0);
      const Coeffs k = set_of(f, 0);
      EXPECT_LT(pole_radius(k.a1, k.a2), 1.0 - 1e-6) << "type " << int{d.type} << " " << d.freq << " Hz q " << d.q
                                              << " at " << rate;
      EXPECT_TRUE(filter_set_stable(f, 0));
      const Coeffs c = cookbook(d.type, f.freq, f.q, rate);
      if (std::abs(k.a1 - c.a1) > 2e-7f) ++moved;
    }
  EXPECT_GT(moved, 0);  // the table does reach sets that rounding left on or beyond z = 1
}

// A high-pass whose rounding put its poles on or beyond z = 1 is designed again at the
// lowest corner single precision holds: the double zero at z = 1 stays (no DC passes), the
// gain at half the rate stays 1, and no resonance appears (at q 1 the design's own peak is
// 1.25 dB; the rounded set of the first corner tried peaked up to 12.6 dB).
TEST(DesignFilter, UnstableHighPassIsDesignedAgainAtTheLowestCornerThatHolds) {
  for (float rate : {352800.0f, 384000.0f, 400000.0f, 705600.0f, 768000.0f}) {
    Filter f = one_set(FLT_HPF, 10.0f, 1.0f);
    design_filter(f, rate, 0);
    EXPECT_EQ(f.freq, 10.0f);
    const Coeffs k = set_of(f, 0);
    EXPECT_EQ(k.b0, k.b2);
    EXPECT_EQ(k.b1, -2.0f * k.b0);
    EXPECT_NEAR(k.b0 - k.b1 + k.b2, 1.0 - k.a1 + k.a2, 1e-6) << "unit gain at half the rate, " << rate;
    double peak = 0.0, corner = 0.0;
    for (double hz = 1.0; hz < 1000.0; hz *= 1.01) {
      const double w = 2.0 * std::numbers::pi * hz / rate;
      const std::complex<double> z1 = std::polar(1.0, -w);
      const std::complex<double> h = (double(k.b0) + double(k.b1) * z1 + double(k.b2) * z1 * z1) /
                                     (1.0 + double(k.a1) * z1 + double(k.a2) * z1 * z1);
      peak = std::max(peak, std::abs(h));
      if (corner == 0.0 && std::abs(h) >= std::sqrt(0.5)) corner = hz;
    }
    EXPECT_LT(20.0 * std::log10(peak), 2.0) << rate;
    EXPECT_GT(corner, 10.0) << rate;
    EXPECT_LT(corner, 60.0) << rate;
  }
}

// The record's high-pass corners reach 1500 Hz, above half the lowest engine rates: such a
// corner is designed at the low-pass limit, a stable set that passes almost nothing.
TEST(DesignFilter, HighPassAboveHalfTheRateIsDesignedAtTheLimit) {
  for (float rate : {1000.0f, 2000.0f, 2999.0f}) {
    Filter f = one_set(FLT_HPF, 1500.0f, 1.0f);
    design_filter(f, rate, 0);
    EXPECT_EQ(f.freq, 1500.0f);
    Filter limit = one_set(FLT_HPF, 0.49f * rate, 1.0f);
    design_filter(limit, rate, 0);
    const Coeffs k = set_of(f, 0), l = set_of(limit, 0);
    EXPECT_EQ(k.a1, l.a1) << rate;
    EXPECT_EQ(k.a2, l.a2) << rate;
    EXPECT_EQ(k.b0, l.b0) << rate;
    EXPECT_LT(pole_radius(k.a1, k.a2), 0.99) << rate;
  }
}
