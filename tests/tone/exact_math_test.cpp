#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tone/exact_math.h"

namespace {

float float_from_bits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Counts results that differ from the correctly rounded value, taken from the 64-bit
// long double reference. A reference lying within 2^-50 (relative) of the midpoint
// between two floats cannot tell the right float from the double evaluation's error, so
// such arguments are skipped and counted apart.
struct Sweep {
  long checked = 0;
  long wrong = 0;
  long near_midpoint = 0;
  float first_wrong = 0.0f;

  template <class Ours, class Reference>
  void check(float x, Ours ours, Reference reference) {
    const long double ref = reference(static_cast<long double>(x));
    const float rounded = static_cast<float>(ref);
    if (std::isfinite(rounded) && ref != 0.0L) {
      const float toward = static_cast<long double>(rounded) < ref ? std::nextafter(rounded, INFINITY)
                                                                   : std::nextafter(rounded, -INFINITY);
      const long double mid = (static_cast<long double>(rounded) + toward) * 0.5L;
      if (std::fabs(ref - mid) <= std::fabs(ref) * 0x1p-50L) {
        ++near_midpoint;
        return;
      }
    }
    ++checked;
    const float got = ours(x);
    if (bits_of(got) != bits_of(rounded)) {
      if (wrong++ == 0) first_wrong = x;
    }
  }
};

bool have_reference() {
#ifdef _WIN32
  return false;
#else
  return std::numeric_limits<long double>::digits >= 64;
#endif
}

// Evenly spaced floats from lo to hi (both finite, same sign or spanning 0).
template <class F>
void sweep_range(float lo, float hi, long count, F each) {
  const double step = (static_cast<double>(hi) - lo) / static_cast<double>(count);
  for (long i = 0; i <= count; ++i) each(static_cast<float>(lo + step * static_cast<double>(i)));
}

// Every k-th float by bit pattern between two positive floats.
template <class F>
void sweep_bits(float lo, float hi, uint32_t stride, F each) {
  for (uint32_t b = bits_of(lo); b <= bits_of(hi); b += stride) each(float_from_bits(b));
}

void report(const char* name, const Sweep& s) {
  std::printf("[ sweep    ] %-6s %ld checked, %ld wrong, %ld skipped near a midpoint\n", name,
              s.checked, s.wrong, s.near_midpoint);
}

TEST(ExactMath, SineAndCosineAreCorrectlyRounded) {
  if (!have_reference()) GTEST_SKIP() << "needs a 64-bit long double reference";
  Sweep sin_sweep, cos_sweep;
  auto both = [&](float x) {
    sin_sweep.check(x, exact_sinf, [](long double v) { return sinl(v); });
    cos_sweep.check(x, exact_cosf, [](long double v) { return cosl(v); });
  };
  // One turn, densely: the wave forms, filter designs and curves live here.
  sweep_bits(0x1p-30f, 6.2831855f, 199, both);
  sweep_range(-6.2831855f, 0.0f, 300000, both);
  // The chorus phase and long phase products, up to about 3000 rad.
  sweep_range(-3000.0f, 3000.0f, 1500000, both);
  // Consecutive floats around multiples of π/2, where the reduction cancels most.
  for (int k = 1; k < 1910; ++k) {
    float centre = static_cast<float>(k * 1.5707963267948966);
    float x = centre;
    for (int j = 0; j < 16; ++j) x = std::nextafter(x, -INFINITY);
    for (int j = 0; j < 32; ++j, x = std::nextafter(x, INFINITY)) both(x);
  }
  report("sinf", sin_sweep);
  report("cosf", cos_sweep);
  EXPECT_EQ(sin_sweep.wrong, 0) << "first at " << sin_sweep.first_wrong;
  EXPECT_EQ(cos_sweep.wrong, 0) << "first at " << cos_sweep.first_wrong;
}

TEST(ExactMath, ArctangentIsCorrectlyRounded) {
  if (!have_reference()) GTEST_SKIP() << "needs a 64-bit long double reference";
  Sweep s;
  auto each = [&](float x) {
    s.check(x, exact_atanf, [](long double v) { return atanl(v); });
    s.check(-x, exact_atanf, [](long double v) { return atanl(v); });
  };
  sweep_range(0.0f, 3.0f, 2000000, each);              // the saturation curve
  sweep_bits(0x1p-126f, 0x1p100f, 1153, each);         // everything else
  report("atanf", s);
  EXPECT_EQ(s.wrong, 0) << "first at " << s.first_wrong;
}

TEST(ExactMath, PowerOfTwoIsCorrectlyRounded) {
  if (!have_reference()) GTEST_SKIP() << "needs a 64-bit long double reference";
  Sweep s;
  auto each = [&](float x) { s.check(x, exact_exp2f, [](long double v) { return exp2l(v); }); };
  sweep_range(-12.0f, 12.0f, 2000000, each);
  // Note frequencies: (n − 69) × 0.083333336; bend ranges of 1 to 24 semitones over the
  // 14-bit wheel.
  for (int n = 0; n < 128; ++n) each(static_cast<float>(n - 69) * 0.083333336f);
  for (int range = 1; range <= 24; ++range)
    for (int v = -8192; v < 8192; v += 7) each(static_cast<float>(v) / 8192.0f * range * 0.083333336f);
  sweep_range(-149.9f, 127.9f, 200000, each);
  report("exp2f", s);
  EXPECT_EQ(s.wrong, 0) << "first at " << s.first_wrong;
}

TEST(ExactMath, DoubleSineAndCosineWithinOneUlp) {
  if (!have_reference()) GTEST_SKIP() << "needs a 64-bit long double reference";
  double worst = 0.0;
  for (long i = 0; i <= 1000000; ++i) {
    const double x = -3000.0 + 0.006 * static_cast<double>(i) + 1.0e-9 * static_cast<double>(i % 977);
    for (int which = 0; which < 2; ++which) {
      const long double ref = which == 0 ? sinl(x) : cosl(x);
      const double got = which == 0 ? exact_sin(x) : exact_cos(x);
      const long double ulp = std::ldexp(1.0L, std::ilogb(static_cast<double>(ref)) - 52);
      worst = std::fmax(worst, static_cast<double>(std::fabs(got - ref) / ulp));
    }
  }
  EXPECT_LE(worst, 1.0);
}

TEST(ExactMath, SpecialArguments) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(exact_sinf(inf)));
  EXPECT_TRUE(std::isnan(exact_cosf(-inf)));
  EXPECT_TRUE(std::isnan(exact_sinf(nan)));
  EXPECT_TRUE(std::isnan(exact_atanf(nan)));
  EXPECT_TRUE(std::isnan(exact_exp2f(nan)));
  EXPECT_TRUE(std::isnan(exact_sin(static_cast<double>(inf))));
  EXPECT_EQ(exact_atanf(inf), 1.5707964f);
  EXPECT_EQ(exact_atanf(-inf), -1.5707964f);
  EXPECT_EQ(exact_exp2f(inf), inf);
  EXPECT_EQ(exact_exp2f(-inf), 0.0f);
  EXPECT_EQ(exact_exp2f(128.0f), inf);
  EXPECT_TRUE(std::isfinite(exact_exp2f(std::nextafter(128.0f, 0.0f))));
  EXPECT_EQ(exact_exp2f(-149.0f), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(exact_exp2f(-150.0f), 0.0f);  // exactly half the smallest step: ties to even
  for (int k = -126; k <= 127; ++k) EXPECT_EQ(exact_exp2f(static_cast<float>(k)), std::ldexp(1.0f, k));
  // Arguments whose exact value lies within 2^-54 of a midpoint between two floats.
  EXPECT_EQ(exact_sinf(0x1.33333p+13f), -0x1.63f4bap-2f);
  EXPECT_EQ(exact_sinf(-0x1.33333p+13f), 0x1.63f4bap-2f);
  EXPECT_EQ(exact_atanf(0x1.1ad646p-4f), 0x1.1a6386p-4f);
  EXPECT_EQ(exact_atanf(-0x1.1ad646p-4f), -0x1.1a6386p-4f);
  EXPECT_EQ(exact_exp2f(0x1.853a6ep-9f), 0x1.00870ap+0f);
  EXPECT_EQ(exact_exp2f(-0x1.e7526ep-6f), 0x1.f58d62p-1f);
  EXPECT_EQ(exact_sinf(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(exact_sinf(-0.0f)));
  EXPECT_TRUE(std::signbit(exact_sin(-0.0)));
  EXPECT_TRUE(std::signbit(exact_atanf(-0.0f)));
  EXPECT_EQ(exact_cosf(0.0f), 1.0f);
  // Beyond the reduction's range the result stays a finite sine value.
  for (float x : {1.0e6f, -3.0e9f, 1.0e30f, 3.4e38f}) {
    EXPECT_LE(std::fabs(exact_sinf(x)), 1.0f) << x;
    EXPECT_LE(std::fabs(exact_cosf(x)), 1.0f) << x;
  }
  EXPECT_LE(std::fabs(exact_sin(1.0e300)), 1.0);
}

}  // namespace
