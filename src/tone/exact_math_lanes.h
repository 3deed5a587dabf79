// exact_sinf and exact_cosf for a run of arguments, several at a time, in double-precision
// lanes, so that every float comes out the same as one call per value. Each group of
// vectors is first evaluated a shorter way whose error is bounded well below the distance
// that could move a result to another float; a group where that distance is not certain
// is evaluated with exactly the operations of the one-value functions (exact_math.cpp).
// Arguments those functions answer otherwise (tiny, huge, not finite, the table's hard
// case) are handed to them. Written over double-vector operations D and built once per
// instruction set; internal to the unit that includes it.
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

// K vectors of D as one: every operation is applied to each of them in turn, so the K
// independent chains of a polynomial are issued side by side and their latencies overlap.
template <class D, int K>
struct Group {
  struct V {
    typename D::V v[K];
  };
  static constexpr int N = D::N * K;
  [[gnu::always_inline]] static V set1(double c) {
    V r;
    for (int g = 0; g < K; ++g) r.v[g] = D::set1(c);
    return r;
  }
  [[gnu::always_inline]] static V add(V a, V b) {
    for (int g = 0; g < K; ++g) a.v[g] = D::add(a.v[g], b.v[g]);
    return a;
  }
  [[gnu::always_inline]] static V sub(V a, V b) {
    for (int g = 0; g < K; ++g) a.v[g] = D::sub(a.v[g], b.v[g]);
    return a;
  }
  [[gnu::always_inline]] static V mul(V a, V b) {
    for (int g = 0; g < K; ++g) a.v[g] = D::mul(a.v[g], b.v[g]);
    return a;
  }
  [[gnu::always_inline]] static V neg(V a) {
    for (int g = 0; g < K; ++g) a.v[g] = D::neg(a.v[g]);
    return a;
  }
};

template <class D>
struct ExactLanes {
  using V = typename D::V;
  static constexpr int N = D::N;
  // Vectors evaluated side by side.
  static constexpr int K = D::kGroup;
  using G = Group<D, K>;
  using GV = typename G::V;

  template <class E, size_t C>
  [[gnu::always_inline]] static typename E::V horner(const double (&c)[C], typename E::V z) {
    typename E::V p = E::set1(c[C - 1]);
    for (size_t i = C - 1; i-- > 0;) p = E::add(E::set1(c[i]), E::mul(z, p));
    return p;
  }

  template <class E>
  [[gnu::always_inline]] static typename E::V sin_core(typename E::V hi, typename E::V lo) {
    using W = typename E::V;
    const W z = E::mul(hi, hi);
    const W half = E::set1(0.5);
    return E::add(hi, E::add(E::sub(lo, E::mul(E::mul(half, z), lo)), E::mul(E::mul(hi, z), horner<E>(kSin, z))));
  }

  template <class E>
  [[gnu::always_inline]] static typename E::V cos_core(typename E::V hi, typename E::V lo) {
    using W = typename E::V;
    const W z = E::mul(hi, hi);
    const W one = E::set1(1.0);
    const W hz = E::mul(E::set1(0.5), z);
    const W w = E::sub(one, hz);
    const W rest =
        E::add(E::sub(E::sub(one, w), hz), E::sub(E::mul(E::mul(z, z), horner<E>(kCos, z)), E::mul(hi, lo)));
    return E::add(w, rest);
  }

  // A shorter evaluation that is right to well within kQuickError of the exact value:
  // the reduction drops its third part (at most 2^-49.7 for |x| below kReduceLimit), the
  // sine's polynomial its last two terms (below 2^-45.5 for |r| up to π/4), the cosine's its
  // last (below 2^-50). The float it rounds to is the exact functions' float whenever the
  // whole interval of kQuickError around it rounds to that same float; a group where some
  // plain lane's interval spans two floats is evaluated the exact way instead. Over every
  // float below kReduceLimit, the shorter way on its own rounds to another float at just
  // three arguments and their negatives (the array test holds them); with this interval,
  // at none.
  static constexpr double kQuickError = 0x1p-40;
  static constexpr double kSinQuick[] = {kSin[0], kSin[1], kSin[2], kSin[3], kSin[4], kSin[5]};
  static constexpr double kCosQuick[] = {kCos[0], kCos[1], kCos[2], kCos[3], kCos[4], kCos[5]};

  // c0 + c1·z + … + c5·z⁵ as (c0 + c1·z) + z²·(c2 + c3·z) + z⁴·(c4 + c5·z).
  [[gnu::always_inline]] static GV estrin6(const double (&c)[6], GV z, GV z2, GV z4) {
    const GV p01 = G::add(G::set1(c[0]), G::mul(G::set1(c[1]), z));
    const GV p23 = G::add(G::set1(c[2]), G::mul(G::set1(c[3]), z));
    const GV p45 = G::add(G::set1(c[4]), G::mul(G::set1(c[5]), z));
    return G::add(G::add(p01, G::mul(z2, p23)), G::mul(z4, p45));
  }

  // True when every plain lane of the K vectors at x rounded to its float in out.
  [[gnu::always_inline]] static bool quick(const float* x, float* out, int quarter, const int* plain) {
    GV xv;
    for (int g = 0; g < K; ++g) xv.v[g] = D::load(x + g * N);
    const GV shift = G::set1(0x1.8p52);
    const GV k = G::sub(G::add(G::mul(xv, G::set1(kTwoOverPi)), shift), shift);
    const GV t = G::sub(xv, G::mul(k, G::set1(kPio2a)));
    const GV r = G::sub(t, G::mul(k, G::set1(kPio2b)));
    const GV z = G::mul(r, r);
    bool all_even = true, all_odd = true;
    for (int g = 0; g < K; ++g) {
      const int odd = D::odd_quadrants(k.v[g], quarter);
      all_even &= odd == 0;
      all_odd &= odd == D::kAllLanes;
    }
    // The polynomials in Estrin's order (pairs, then the pairs by z², then by z⁴): the same
    // terms with a chain half as long as Horner's, and rounding errors still far below
    // kQuickError.
    const GV z2 = G::mul(z, z);
    const GV z4 = G::mul(z2, z2);
    GV s = r, co = r;
    if (!all_odd) s = G::add(r, G::mul(G::mul(r, z), estrin6(kSinQuick, z, z2, z4)));
    if (!all_even) co = G::add(G::sub(G::set1(1.0), G::mul(G::set1(0.5), z)), G::mul(z2, estrin6(kCosQuick, z, z2, z4)));
    const V eps = D::set1(kQuickError);
    V y[K];
    bool sure = true;
    for (int g = 0; g < K; ++g) {
      y[g] = D::quadrant(k.v[g], quarter, s.v[g], co.v[g]);
      sure &= (D::same_float(D::sub(y[g], eps), D::add(y[g], eps)) | (~plain[g] & D::kAllLanes)) == D::kAllLanes;
    }
    if (!sure) return false;
    for (int g = 0; g < K; ++g) D::store(out + g * N, y[g]);
    return true;
  }

  // x = k·π/2 + hi + lo with the operations of the one-value functions' reduction.
  template <class E>
  [[gnu::always_inline]] static void reduce(typename E::V x, typename E::V& k, typename E::V& hi, typename E::V& lo) {
    using W = typename E::V;
    const W shift = E::set1(0x1.8p52);
    k = E::sub(E::add(E::mul(x, E::set1(kTwoOverPi)), shift), shift);
    const W t = E::sub(x, E::mul(k, E::set1(kPio2a)));
    const W p2 = E::mul(k, E::set1(kPio2b));
    const W r1 = E::sub(t, p2);
    const W bv = E::sub(r1, t);
    const W e1 = E::add(E::sub(t, E::sub(r1, bv)), E::sub(E::neg(p2), bv));
    const W c = E::sub(e1, E::mul(k, E::set1(kPio2c)));
    hi = E::add(r1, c);
    lo = E::sub(c, E::sub(hi, r1));
  }

  // sin_quadrant(x, quarter) of every lane of K vectors, |x| below kReduceLimit.
  [[gnu::always_inline]] static void sin_quadrant(const float* x, float* out, int quarter) {
    GV xv;
    for (int g = 0; g < K; ++g) xv.v[g] = D::load(x + g * N);
    GV k, hi, lo;
    reduce<G>(xv, k, hi, lo);
    // Neighbouring arguments nearly always share their quadrant: then only the polynomial
    // that quadrant needs is evaluated, for all K vectors at once.
    bool all_even = true, all_odd = true;
    for (int g = 0; g < K; ++g) {
      const int odd = D::odd_quadrants(k.v[g], quarter);
      all_even &= odd == 0;
      all_odd &= odd == D::kAllLanes;
    }
    GV s, co;
    if (all_even) {
      s = sin_core<G>(hi, lo);
      co = hi;
    } else if (all_odd) {
      s = hi;
      co = cos_core<G>(hi, lo);
    } else {
      s = sin_core<G>(hi, lo);
      co = cos_core<G>(hi, lo);
    }
    for (int g = 0; g < K; ++g) D::store(out + g * N, D::quadrant(k.v[g], quarter, s.v[g], co.v[g]));
  }

  // One vector on its own (the runs' ends).
  static V sin_quadrant_one(V x, int quarter) {
    V k, hi, lo;
    reduce<D>(x, k, hi, lo);
    const int odd = D::odd_quadrants(k, quarter);
    const V s = odd == D::kAllLanes ? hi : sin_core<D>(hi, lo);
    const V co = odd == 0 ? hi : cos_core<D>(hi, lo);
    return D::quadrant(k, quarter, s, co);
  }

  static float one_value(float x, int quarter) { return quarter == 0 ? exact_sinf(x) : exact_cosf(x); }

  // K vectors at a time, the shorter way where it is certain. Lanes the one-value function
  // must answer (an argument of 0 starts most runs) are answered by it afterwards.
  static void run(const float* x, float* out, int32_t n, int quarter) {
    constexpr int kBlock = K * N;
    int32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      // The block's floats are told apart four at a time, whatever the vectors' width.
      static_assert(kBlock % 4 == 0);
      int mask = 0;
      for (int f = 0; f < kBlock; f += 4) mask |= plain_floats(_mm_loadu_ps(x + i + f), quarter, 4) << f;
      int plain[K];
      for (int v = 0; v < K; ++v) plain[v] = (mask >> (v * N)) & D::kAllLanes;
      if (mask == (1 << kBlock) - 1) {
        if (!quick(x + i, out + i, quarter, plain)) sin_quadrant(x + i, out + i, quarter);
        continue;
      }
      // out may be x: the arguments the one-value function answers are kept first.
      float given[kBlock];
      for (int l = 0; l < kBlock; ++l) given[l] = x[i + l];
      if (!quick(x + i, out + i, quarter, plain)) sin_quadrant(x + i, out + i, quarter);
      for (int l = 0; l < kBlock; ++l)
        if ((mask & (1 << l)) == 0) out[i + l] = one_value(given[l], quarter);
    }
    for (; i + N <= n; i += N) {
      const int plain = D::plain(x + i, quarter);
      float given[N];
      for (int l = 0; l < N; ++l) given[l] = x[i + l];
      D::store(out + i, sin_quadrant_one(D::load(x + i), quarter));
      for (int l = 0; l < N; ++l)
        if ((plain & (1 << l)) == 0) out[i + l] = one_value(given[l], quarter);
    }
    for (; i < n; ++i) out[i] = one_value(x[i], quarter);
  }
};

}  // namespace
