// Eight voices per vector: the operations the voice lanes use, on AVX2. Only the
// translation unit built for AVX2 includes this. The same IEEE single-precision operations
// as the per-voice code, no fused multiply-add (the unit is built without -mfma), and
// comparisons that are false for a value that is not a number (the ordered predicates).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct OpsAvx2 {
  static constexpr int W = 8;
  using F = __m256;
  using I = __m256i;
  using D = __m256d;

  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static I loadi(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void storei(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static F set1(float v) { return _mm256_set1_ps(v); }
  static I set1i(int32_t v) { return _mm256_set1_epi32(v); }
  static F zero() { return _mm256_setzero_ps(); }

  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F and_(F a, F b) { return _mm256_and_ps(a, b); }
  static F andnot(F m, F b) { return _mm256_andnot_ps(m, b); }  // ~m & b
  static F or_(F a, F b) { return _mm256_or_ps(a, b); }
  static F select(F m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
  static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
  // x >= w ? x − w : x (x − 0 is x): the subtraction runs beside the comparison, which then
  // blends, one operation less on the chain from one sample's position to the next.
  static F fold_once(F x, F w) { return _mm256_blendv_ps(x, _mm256_sub_ps(x, w), _mm256_cmp_ps(x, w, _CMP_GE_OQ)); }
  // a > b ? a : b and a < b ? a : b, the second operand where either is not a number.
  static F max(F a, F b) { return _mm256_max_ps(a, b); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }

  static F lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static F le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static F gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static F ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
  static F eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static int mask(F m) { return _mm256_movemask_ps(m); }
  static constexpr int kAll = 0xFF;

  static I cvtt(F a) { return _mm256_cvttps_epi32(a); }
  static F cvt(I a) { return _mm256_cvtepi32_ps(a); }
  static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
  static I eqi(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I gti(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I andi(I a, I b) { return _mm256_and_si256(a, b); }
  static I andnoti(I m, I b) { return _mm256_andnot_si256(m, b); }
  static I ori(I a, I b) { return _mm256_or_si256(a, b); }
  static F casti(I a) { return _mm256_castsi256_ps(a); }
  static I castf(F a) { return _mm256_castps_si256(a); }

  static F gather(const float* base, I idx) { return _mm256_i32gather_ps(base, idx, 4); }

  // base[idx] and base[idx + 1] of every lane, one 64-bit load per lane: on the CPUs
  // measured, eight plain loads outrun the two 64-bit gathers that would do the same.
  static void gather_pair(const float* base, I idx, F& at, F& next) {
    alignas(32) uint32_t i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), idx);
    auto two = [&](int l) {
      return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + i[l]))),
                          reinterpret_cast<const __m64*>(base + i[l + 1]));
    };
    const __m128 a0 = two(0), a1 = two(2), a2 = two(4), a3 = two(6);
    at = _mm256_set_m128(_mm_shuffle_ps(a2, a3, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
    next = _mm256_set_m128(_mm_shuffle_ps(a2, a3, _MM_SHUFFLE(3, 1, 3, 1)), _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  // An 8 × 8 block turned over: r[k] lane l becomes r[l] lane k.
  static void transpose(F (&r)[W]) {
    const F t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const F t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const F t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const F t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const F u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const F u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const F u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const F u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20), r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20), r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31), r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31), r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
  }

  // x − floor(x / w) × w in double for the lanes, rounded to float (floor is exact here).
  static bool floor_mod(F x, const double* wd, F& out) {
    const D x_lo = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
    const D x_hi = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    const D w_lo = _mm256_loadu_pd(wd), w_hi = _mm256_loadu_pd(wd + 4);
    const D r_lo = _mm256_sub_pd(x_lo, _mm256_mul_pd(_mm256_floor_pd(_mm256_div_pd(x_lo, w_lo)), w_lo));
    const D r_hi = _mm256_sub_pd(x_hi, _mm256_mul_pd(_mm256_floor_pd(_mm256_div_pd(x_hi, w_hi)), w_hi));
    out = _mm256_set_m128(_mm256_cvtpd_ps(r_hi), _mm256_cvtpd_ps(r_lo));
    return true;
  }
};

}  // namespace
