// Four voices per vector: the operations the voice lanes use, on SSE2 (every x86-64 CPU).
// Every arithmetic operation is the IEEE single-precision one the per-voice code uses, so
// each lane computes exactly what that voice would alone. Comparisons are false for a
// value that is not a number, as C++'s are. SSE2 has no gather: table reads load lane by
// lane.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "engine/voice_lanes.h"

namespace {

struct OpsSse2 {
  static constexpr int W = kLanesSse2;
  using F = __m128;
  using I = __m128i;
  using D = __m128d;

  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  static I loadi(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void storei(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static F set1(float v) { return _mm_set1_ps(v); }
  static I set1i(int32_t v) { return _mm_set1_epi32(v); }
  static F zero() { return _mm_setzero_ps(); }

  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F and_(F a, F b) { return _mm_and_ps(a, b); }
  static F andnot(F m, F b) { return _mm_andnot_ps(m, b); }  // ~m & b
  static F or_(F a, F b) { return _mm_or_ps(a, b); }
  // m ? a : b, lane by lane (m all ones or all zeros).
  static F select(F m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
  static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
  // x >= w ? x − w : x (x − 0 is x). Without a blend, the subtraction of w or 0 is the
  // shorter way.
  static F fold_once(F x, F w) { return _mm_sub_ps(x, _mm_and_ps(_mm_cmpge_ps(x, w), w)); }
  // a > b ? a : b and a < b ? a : b, the second operand where either is not a number.
  static F max(F a, F b) { return _mm_max_ps(a, b); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }

  static F lt(F a, F b) { return _mm_cmplt_ps(a, b); }
  static F le(F a, F b) { return _mm_cmple_ps(a, b); }
  static F gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static F ge(F a, F b) { return _mm_cmpge_ps(a, b); }
  static F eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
  static int mask(F m) { return _mm_movemask_ps(m); }
  static constexpr int kAll = 0xF;

  static I cvtt(F a) { return _mm_cvttps_epi32(a); }
  static F cvt(I a) { return _mm_cvtepi32_ps(a); }
  static I addi(I a, I b) { return _mm_add_epi32(a, b); }
  static I eqi(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I gti(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I andi(I a, I b) { return _mm_and_si128(a, b); }
  static I andnoti(I m, I b) { return _mm_andnot_si128(m, b); }
  static I ori(I a, I b) { return _mm_or_si128(a, b); }
  static F casti(I a) { return _mm_castsi128_ps(a); }
  static I castf(F a) { return _mm_castps_si128(a); }

  // The indices are never negative, so they are taken as unsigned: moved out of the vector
  // they need no sign extension before they address.
  static F gather(const float* base, I idx) {
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
    return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
  }

  // A 4 × 4 block turned over: r[k] lane l becomes r[l] lane k.
  static void transpose(F (&r)[W]) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }

  // base[idx] and base[idx + 1] of every lane, two neighbours per load.
  static void gather_pair(const float* base, I idx, F& at, F& next) {
    alignas(16) uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
    const F a = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + i[0]))),
                             reinterpret_cast<const __m64*>(base + i[1]));
    const F b = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + i[2]))),
                             reinterpret_cast<const __m64*>(base + i[3]));
    at = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  }

  // x − floor(x / w) × w in double for the lanes, rounded to float; false when a quotient
  // is too large for the exact rounding below (the caller then folds lane by lane).
  static bool floor_mod(F x, const double* wd, F& out) {
    const D w_lo = _mm_loadu_pd(wd), w_hi = _mm_loadu_pd(wd + 2);
    const D x_lo = _mm_cvtps_pd(x), x_hi = _mm_cvtps_pd(_mm_movehl_ps(x, x));
    D r_lo, r_hi;
    if (!floor_mod_half(x_lo, w_lo, r_lo) || !floor_mod_half(x_hi, w_hi, r_hi)) return false;
    out = _mm_movelh_ps(_mm_cvtpd_ps(r_lo), _mm_cvtpd_ps(r_hi));
    return true;
  }

 private:
  // floor(q) of |q| < 2^51 exactly: the nearest integer by adding and subtracting 1.5 × 2^52,
  // then one less where that rounded up.
  static bool floor_mod_half(D x, D w, D& r) {
    const D q = _mm_div_pd(x, w);
    const D big = _mm_cmpnlt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), q), _mm_set1_pd(0x1p51));
    if (_mm_movemask_pd(big) != 0) return false;
    const D shift = _mm_set1_pd(0x1.8p52);
    const D nearest = _mm_sub_pd(_mm_add_pd(q, shift), shift);
    const D fl = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, q), _mm_set1_pd(1.0)));
    r = _mm_sub_pd(x, _mm_mul_pd(fl, w));
    return true;
  }
};

}  // namespace
