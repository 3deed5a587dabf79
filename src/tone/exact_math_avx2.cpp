// The sine and cosine lanes four doubles a vector. This unit alone in the tone layer is built
// for AVX2 (without FMA); it runs only where simd_path_best found AVX2.
#include <immintrin.h>

#include "tone/exact_math_array.h"
#include "tone/exact_math_lanes.h"

namespace {

struct DoubleAvx2 {
  static constexpr int N = 4;
  using V = __m256d;
  static V set1(double v) { return _mm256_set1_pd(v); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  static V load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static void store(float* p, V v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
  static constexpr int kAllLanes = 15;
  // Bit l set when lane l of the vectors y (4 lanes each) rounds to one float over y ± eps.
  template <int K>
  static int settled(const V (&y)[K], V eps) {
    int m = 0;
    for (int g = 0; g < K; ++g) {
      const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(y[g], eps));
      const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(y[g], eps));
      m |= _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) << (4 * g);
    }
    return m;
  }
  // The floats of the vectors y, one after the other.
  template <int K>
  static void store_all(float* p, const V (&y)[K]) {
    for (int g = 0; g < K; ++g) _mm_storeu_ps(p + 4 * g, _mm256_cvtpd_ps(y[g]));
  }
  static constexpr int kGroup = 4;
  // Bit l set when lane l's quadrant (k + quarter) mod 4 is odd, a cosine's.
  static int odd_quadrants(V k, int quarter) {
    const __m128i q = _mm_add_epi32(_mm256_cvtpd_epi32(k), _mm_set1_epi32(quarter));
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1));
    return _mm_movemask_ps(_mm_castsi128_ps(odd));
  }
  // v negated in the lanes where the integer in the last bits of big is odd.
  static V negate_odd(V v, V big) {
    return _mm256_xor_pd(v, _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(big), 63)));
  }
  // Quadrant (k + quarter) mod 4: sine, cosine, −sine, −cosine.
  static V quadrant(V k, int quarter, V s, V c) {
    const __m128i q = _mm_add_epi32(_mm256_cvtpd_epi32(k), _mm_set1_epi32(quarter));
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1));
    const __m128i back = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), _mm_set1_epi32(2));
    const V use_c = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(odd));
    const V negate = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(back));
    return _mm256_xor_pd(_mm256_blendv_pd(s, c, use_c), _mm256_and_pd(negate, _mm256_set1_pd(-0.0)));
  }
};

}  // namespace

void exact_sincosf_avx2(const float* x, float* out, int32_t n, int quarter) {
  ExactLanes<DoubleAvx2>::run(x, out, n, quarter);
}
