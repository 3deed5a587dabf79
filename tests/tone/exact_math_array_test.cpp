// Runs of sines and cosines on every path this CPU runs give the bits of one call per value:
// dense sweeps where the tables and curves take their arguments, every quadrant, both signs,
// the neighbours of multiples of π/4, and the arguments the one-value functions answer
// specially (tiny, huge, not finite, the hard case), placed inside runs and in the tails
// that do not fill a vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tone/exact_math.h"
#include "tone/exact_math_array.h"

namespace {

std::vector<float> arguments() {
  std::vector<float> x;
  for (float v = -40.0f; v < 40.0f; v += 0.000731f) x.push_back(v);  // tables' phases
  for (int i = 0; i < 200000; ++i) x.push_back(static_cast<float>(i) * 0.0313f);  // i × step
  for (float v = 1.0f; v < 500000.0f; v *= 1.0001f) x.push_back(v);  // up to the reduction's end
  // The floats nearest multiples of π/4: results near 0 (or near ±1 and ±√½), where a
  // result close to the midpoint between two floats is most likely.
  for (int k = 1; k < 4000; k += 3) {
    float v = static_cast<float>(k * 0.7853981633974483);
    for (int j = 0; j < 24; ++j) v = std::nextafter(v, 0.0f);
    for (int j = 0; j < 48; ++j, v = std::nextafter(v, 1e9f)) x.push_back(v);
  }
  const float specials[] = {0.0f, -0.0f, 1e-30f, -1e-9f, 0x1p-27f, 0x1p-28f, 0x1.33333p+13f, -0x1.33333p+13f,
                            524288.0f, 1e7f, -3e38f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                            1.5707964f, 3.1415927f, 4.712389f, 6.2831855f, -1.5707964f,
                            // where the lanes' shorter evaluation alone rounds to the wrong
                            // float: sines, then cosines
                            0x1.0ca1d4p-5f, -0x1.7989cap+7f, 0x1.f6225cp+18f, 0x1.000002p-12f,
                            -0x1.b9ba98p+5f, 0x1.d92ba4p+18f};
  for (int at = 0; at < 7; ++at)
    for (float s : specials) x.insert(x.begin() + at * 1000 + 3, s);
  for (float s : specials) x.push_back(s);
  return x;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ExactMathArray, EveryPathGivesTheOneValueBits) {
  const std::vector<float> x = arguments();
  for (SimdPath path : {SimdPath::scalar, SimdPath::sse2, SimdPath::avx2}) {
    if (!simd_path_available(path)) continue;
    for (int32_t n : {static_cast<int32_t>(x.size()), 7}) {  // 7: runs shorter than a vector or two
      std::vector<float> s(x.size()), c(x.size());
      for (size_t at = 0; at < x.size(); at += static_cast<size_t>(n)) {
        const int32_t m = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), x.size() - at));
        exact_sinf_array_on(path, x.data() + at, s.data() + at, m);
        exact_cosf_array_on(path, x.data() + at, c.data() + at, m);
      }
      int wrong = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!same_bits(s[i], exact_sinf(x[i])) && !(std::isnan(s[i]) && std::isnan(exact_sinf(x[i])))) ++wrong;
        if (!same_bits(c[i], exact_cosf(x[i])) && !(std::isnan(c[i]) && std::isnan(exact_cosf(x[i])))) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << "path " << static_cast<int>(path) << ", runs of " << n;
    }
  }
}

TEST(ExactMathArray, InPlace) {
  std::vector<float> x = arguments();
  const std::vector<float> given = x;
  exact_sinf_array(x.data(), x.data(), static_cast<int32_t>(x.size()));
  for (size_t i = 0; i < x.size(); i += 997) EXPECT_TRUE(same_bits(x[i], exact_sinf(given[i])) || std::isnan(x[i]));
}

}  // namespace
