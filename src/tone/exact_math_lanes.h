// exact_sinf and exact_cosf for a run of arguments, several at a time: the reduction, both
// polynomials and the quadrant's choice in double-precision lanes, with exactly the
// operations of the one-value functions (exact_math.cpp), so every float comes out the
// same. Arguments those functions answer otherwise (tiny, huge, not finite, the table's
// hard case) are handed to them. Written over double-vector operations D and built once
// per instruction set; internal to the unit that includes it.
#pragma once

#include <cmath>
#include <cstdint>

#include "tone/exact_math.h"
#include "tone/exact_math_terms.h"

namespace {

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
    const V z = D::mul(hi, hi);
    const V half = D::set1(0.5), one = D::set1(1.0);
    const V s = D::add(hi, D::add(D::sub(lo, D::mul(D::mul(half, z), lo)), D::mul(D::mul(hi, z), horner(kSin, z))));
    const V hz = D::mul(half, z);
    const V w = D::sub(one, hz);
    const V rest = D::add(D::sub(D::sub(one, w), hz), D::sub(D::mul(D::mul(z, z), horner(kCos, z)), D::mul(hi, lo)));
    const V co = D::add(w, rest);
    return D::quadrant(k, quarter, s, co);
  }

  // The one-value function answers x itself unless it lies where the lanes compute it.
  static bool plain(float x, int quarter) {
    const float a = std::fabs(x);
    if (!(a < static_cast<float>(kReduceLimit))) return false;
    if (quarter == 1) return true;
    if (!(a >= static_cast<float>(kSinIsX))) return false;
    for (const HardCase& h : kSinHard)
      if (a == h.x) return false;
    return true;
  }

  static void run(const float* x, float* out, int32_t n, int quarter) {
    int32_t i = 0;
    for (; i + N <= n; i += N) {
      bool all_plain = true;
      for (int l = 0; l < N; ++l) all_plain &= plain(x[i + l], quarter);
      if (all_plain) {
        D::store(out + i, sin_quadrant(D::load(x + i), quarter));
      } else {
        for (int l = 0; l < N; ++l) out[i + l] = quarter == 0 ? exact_sinf(x[i + l]) : exact_cosf(x[i + l]);
      }
    }
    for (; i < n; ++i) out[i] = quarter == 0 ? exact_sinf(x[i]) : exact_cosf(x[i]);
  }
};

}  // namespace
