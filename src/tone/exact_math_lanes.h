// exact_sinf and exact_cosf for a run of arguments, several at a time: the reduction, both
// polynomials and the quadrant's choice in double-precision lanes, with exactly the
// operations of the one-value functions (exact_math.cpp), so every float comes out the
// same. Arguments those functions answer otherwise (tiny, huge, not finite, the table's
// hard case) are handed to them. Written over double-vector operations D and built once
// per instruction set; internal to the unit that includes it.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "tone/exact_math.h"
#include "tone/exact_math_terms.h"

namespace {

// Bit l set when float l of x (lanes of them) lies where the lanes compute what the
// one-value function computes: below the reduction's limit, and for the sine at least
// kSinIsX and not its hard case (comparisons fail for a value that is not a number).
inline int plain_floats(__m128 x, int quarter, int lanes) {
  const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
  __m128 ok = _mm_cmplt_ps(a, _mm_set1_ps(static_cast<float>(kReduceLimit)));
  if (quarter == 0) {
    ok = _mm_and_ps(ok, _mm_cmpge_ps(a, _mm_set1_ps(static_cast<float>(kSinIsX))));
    for (const HardCase& h : kSinHard) ok = _mm_andnot_ps(_mm_cmpeq_ps(a, _mm_set1_ps(h.x)), ok);
  }
  return _mm_movemask_ps(ok) & ((1 << lanes) - 1);
}

template <class D>
struct ExactLanes {
  using V = typename D::V;
  static constexpr int N = D::N;

  template <size_t K>
  static V horner(const double (&c)[K], V z) {
    V p = D::set1(c[K - 1]);
    for (size_t i = K - 1; i-- > 0;) p = D::add(D::set1(c[i]), D::mul(z, p));
    return p;
  }

  // sin_quadrant(x, quarter) of every lane, |x| below kReduceLimit.
  static V sin_quadrant(V x, int quarter) {
    const V shift = D::set1(0x1.8p52);
    const V k = D::sub(D::add(D::mul(x, D::set1(kTwoOverPi)), shift), shift);
    const V t = D::sub(x, D::mul(k, D::set1(kPio2a)));
    const V p2 = D::mul(k, D::set1(kPio2b));
    const V r1 = D::sub(t, p2);
    const V bv = D::sub(r1, t);
    const V e1 = D::add(D::sub(t, D::sub(r1, bv)), D::sub(D::neg(p2), bv));
    const V c = D::sub(e1, D::mul(k, D::set1(kPio2c)));
    const V hi = D::add(r1, c);
    const V lo = D::sub(c, D::sub(hi, r1));
    // Neighbouring arguments nearly always share their quadrant: then only the polynomial
    // that quadrant needs is evaluated.
    const int odd = D::odd_quadrants(k, quarter);
    const V s = odd == D::kAllLanes ? hi : sin_core(hi, lo);
    const V co = odd == 0 ? hi : cos_core(hi, lo);
    return D::quadrant(k, quarter, s, co);
  }

  static V sin_core(V hi, V lo) {
    const V z = D::mul(hi, hi);
    const V half = D::set1(0.5);
    return D::add(hi, D::add(D::sub(lo, D::mul(D::mul(half, z), lo)), D::mul(D::mul(hi, z), horner(kSin, z))));
  }

  static V cos_core(V hi, V lo) {
    const V z = D::mul(hi, hi);
    const V one = D::set1(1.0);
    const V hz = D::mul(D::set1(0.5), z);
    const V w = D::sub(one, hz);
    const V rest = D::add(D::sub(D::sub(one, w), hz), D::sub(D::mul(D::mul(z, z), horner(kCos, z)), D::mul(hi, lo)));
    return D::add(w, rest);
  }

  static float one_value(float x, int quarter) { return quarter == 0 ? exact_sinf(x) : exact_cosf(x); }

  // Four vectors at a time: each polynomial is one long chain of dependent steps, and four
  // independent chains keep the arithmetic units busy. Lanes the one-value function must
  // answer (an argument of 0 starts most runs) are answered by it afterwards.
  static void run(const float* x, float* out, int32_t n, int quarter) {
    constexpr int kBlock = 4 * N;
    int32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      int plain[4];
      bool all = true;
      for (int v = 0; v < 4; ++v) all &= (plain[v] = D::plain(x + i + v * N, quarter)) == D::kAllLanes;
      float given[kBlock];
      if (!all)
        for (int l = 0; l < kBlock; ++l) given[l] = x[i + l];
      const V a = sin_quadrant(D::load(x + i), quarter);
      const V b = sin_quadrant(D::load(x + i + N), quarter);
      const V c = sin_quadrant(D::load(x + i + 2 * N), quarter);
      const V d = sin_quadrant(D::load(x + i + 3 * N), quarter);
      D::store(out + i, a);
      D::store(out + i + N, b);
      D::store(out + i + 2 * N, c);
      D::store(out + i + 3 * N, d);
      if (!all)
        for (int l = 0; l < kBlock; ++l)
          if ((plain[l / N] & (1 << (l % N))) == 0) out[i + l] = one_value(given[l], quarter);
    }
    for (; i + N <= n; i += N) {
      const int plain = D::plain(x + i, quarter);
      float given[N];
      for (int l = 0; l < N; ++l) given[l] = x[i + l];
      D::store(out + i, sin_quadrant(D::load(x + i), quarter));
      for (int l = 0; l < N; ++l)
        if ((plain & (1 << l)) == 0) out[i + l] = one_value(given[l], quarter);
    }
    for (; i < n; ++i) out[i] = one_value(x[i], quarter);
  }
};

}  // namespace
