// The sine and cosine lanes two doubles a vector, for every x86-64 CPU.
#include <emmintrin.h>

#include "tone/exact_math_array.h"
#include "tone/exact_math_lanes.h"

namespace {

struct DoubleSse2 {
  static constexpr int N = 2;
  using V = __m128d;
  static V set1(double v) { return _mm_set1_pd(v); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V neg(V a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
  static V load(const float* p) { return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))); }
  static void store(float* p, V v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v)); }
  static constexpr int kAllLanes = 3;
  // Bit l set when lane l of the vectors y (2 lanes each) rounds to one float over y ± eps.
  // The floats of two vectors are compared in one go.
  template <int K>
  static int settled(const V (&y)[K], V eps) {
    static_assert(K % 2 == 0);
    int m = 0;
    for (int g = 0; g < K; g += 2) {
      const __m128 lo = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(y[g], eps)), _mm_cvtpd_ps(_mm_sub_pd(y[g + 1], eps)));
      const __m128 hi = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(y[g], eps)), _mm_cvtpd_ps(_mm_add_pd(y[g + 1], eps)));
      m |= _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) << (2 * g);
    }
    return m;
  }
  // The floats of the vectors y, one after the other.
  template <int K>
  static void store_all(float* p, const V (&y)[K]) {
    for (int g = 0; g < K; g += 2) _mm_storeu_ps(p + 2 * g, _mm_movelh_ps(_mm_cvtpd_ps(y[g]), _mm_cvtpd_ps(y[g + 1])));
  }
  static constexpr int kGroup = 4;
  // Bit l set when lane l's quadrant (k + quarter) mod 4 is odd, a cosine's.
  static int odd_quadrants(V k, int quarter) {
    const __m128i q = _mm_add_epi32(_mm_cvtpd_epi32(k), _mm_set1_epi32(quarter));
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1));
    return _mm_movemask_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(odd, odd)));
  }
  // v negated in the lanes where the integer in the last bits of big is odd.
  static V negate_odd(V v, V big) { return _mm_xor_pd(v, _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(big), 63))); }
  // Quadrant (k + quarter) mod 4: sine, cosine, −sine, −cosine.
  static V quadrant(V k, int quarter, V s, V c) {
    const __m128i q = _mm_add_epi32(_mm_cvtpd_epi32(k), _mm_set1_epi32(quarter));
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1));
    const __m128i back = _mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), _mm_set1_epi32(2));
    const V use_c = _mm_castsi128_pd(_mm_unpacklo_epi32(odd, odd));
    const V negate = _mm_castsi128_pd(_mm_unpacklo_epi32(back, back));
    const V r = _mm_or_pd(_mm_and_pd(use_c, c), _mm_andnot_pd(use_c, s));
    return _mm_xor_pd(r, _mm_and_pd(negate, _mm_set1_pd(-0.0)));
  }
};

}  // namespace

void exact_sincosf_sse2(const float* x, float* out, int32_t n, int quarter) {
  ExactLanes<DoubleSse2>::run(x, out, n, quarter);
}
