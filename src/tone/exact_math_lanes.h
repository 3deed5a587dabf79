// exact_sinf and exact_cosf for a run of arguments, several at a time, in double-precision
// lanes, so that every float comes out the same as one call per value. Each group of
// vectors is first evaluated a shorter way whose error is bounded well below the distance
// that could move a result to another float; a lane where that distance is not certain is
// answered by the one-value function, a group with several such lanes is evaluated with
// exactly the operations of the one-value functions (exact_math.cpp). Arguments those
// functions answer otherwise (tiny, huge, not finite, the table's hard case) are handed to
// them. Written over double-vector operations D and built once per
// instruction set; internal to the unit that includes it.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "tone/exact_math.h"
#include "tone/exact_math_terms.h"

namespace {

// Bit l set when float l of x lies where the lanes compute what the one-value function
// computes: below the reduction's limit, and for the sine at least kSinIsX and not its
// hard case (comparisons fail for a value that is not a number).
inline int plain_floats(__m128 x, int quarter) {
  const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
  __m128 ok = _mm_cmplt_ps(a, _mm_set1_ps(static_cast<float>(kReduceLimit)));
  if (quarter == 0) {
    ok = _mm_and_ps(ok, _mm_cmpge_ps(a, _mm_set1_ps(static_cast<float>(kSinIsX))));
    for (const HardCase& h : kSinHard) ok = _mm_andnot_ps(_mm_cmpeq_ps(a, _mm_set1_ps(h.x)), ok);
  }
  return _mm_movemask_ps(ok);
}

// True when more than two bits of m are set.
inline bool more_than_two(int m) { return std::popcount(static_cast<unsigned>(m)) > 2; }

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
  static constexpr int kBlock = K * N;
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

  // A shorter evaluation that is right to well within kQuickError of the exact value. It
  // reduces by half turns, x = h·π + r with |r| ≤ π/2 (h an integer for the sine, an integer
  // and a half for the cosine), so that both functions are ±sin r and every lane takes the
  // same polynomial whatever its quadrant: no second polynomial, no choice between two.
  // h·π is taken in the reduction's first two parts (exact products; the third part left
  // out is at most 2^-50.4 for |x| below kReduceLimit). The polynomial is the one of its
  // degree with the least greatest error on |r| ≤ π/2 (r + r·z·(q0 + … + q5·z⁵), z = r²):
  // below 2^-44.1 from sin r, its rounding included. With the one-value functions' own
  // error (about 2^-52) the two results lie well within kQuickError of each other, so the
  // float the shorter result rounds to is the exact functions' float whenever the whole
  // interval of kQuickError around it rounds to that same float; a lane where it spans two
  // floats is left open. Over every float below kReduceLimit, both signs, sine and cosine
  // (exact_math_sweep), the shorter way on its own rounds to another float at 672
  // arguments, some of which the array test holds; with this interval, at none.
  static constexpr double kQuickError = 0x1p-42;
  static constexpr double kSinHalfTurn[] = {-0x1.555555553e14ep-3, 0x1.11111107d2892p-7, -0x1.a019fc5c69950p-13,
                                            0x1.71dccadbcf600p-19, -0x1.adfc576492d89p-26, 0x1.525f8b9edfcf3p-33};
  static constexpr double kOneOverPi = 0x1.45f306dc9c883p-2;
  static constexpr double kPiA = 2.0 * kPio2a;  // exact doublings of the parts
  static constexpr double kPiB = 2.0 * kPio2b;

  // c0 + c1·z + … + c5·z⁵ as (c0 + c1·z) + z²·(c2 + c3·z) + z⁴·(c4 + c5·z): the same terms
  // with a chain half as long as Horner's.
  [[gnu::always_inline]] static GV estrin6(const double (&c)[6], GV z, GV z2, GV z4) {
    const GV p01 = G::add(G::set1(c[0]), G::mul(G::set1(c[1]), z));
    const GV p23 = G::add(G::set1(c[2]), G::mul(G::set1(c[3]), z));
    const GV p45 = G::add(G::set1(c[4]), G::mul(G::set1(c[5]), z));
    return G::add(G::add(p01, G::mul(z2, p23)), G::mul(z4, p45));
  }

  // The shorter way's floats of the K vectors at x (bit l of plain set when lane l is
  // plain). When every lane is plain and settled they go straight to out and the result is
  // 0; otherwise they go to spare and the result has a bit set for every lane they do not
  // settle.
  [[gnu::always_inline]] static int quick(const float* x, float* out, float* spare, int quarter, int plain) {
    GV xv;
    for (int g = 0; g < K; ++g) xv.v[g] = D::load(x + g * N);
    // j, the integer nearest x/π (less a half for the cosine), by the add-and-subtract of
    // 1.5·2^52 plus quarter, so that the sum's last bit is the parity of j + quarter, the
    // sign: sin x = (−1)^j·sin r with h = j, cos x = (−1)^(j + 1)·sin r with h = j + ½.
    const double shift = 0x1.8p52 + quarter;
    GV u = G::mul(xv, G::set1(kOneOverPi));
    if (quarter != 0) u = G::sub(u, G::set1(0.5));
    const GV big = G::add(u, G::set1(shift));
    GV h = G::sub(big, G::set1(shift));
    if (quarter != 0) h = G::add(h, G::set1(0.5));
    const GV t = G::sub(xv, G::mul(h, G::set1(kPiA)));
    const GV r = G::sub(t, G::mul(h, G::set1(kPiB)));
    const GV z = G::mul(r, r);
    const GV z2 = G::mul(z, z);
    const GV z4 = G::mul(z2, z2);
    const GV s = G::add(r, G::mul(G::mul(r, z), estrin6(kSinHalfTurn, z, z2, z4)));
    const V eps = D::set1(kQuickError);
    V y[K];
    for (int g = 0; g < K; ++g) y[g] = D::negate_odd(s.v[g], big.v[g]);
    const int open = ~(D::settled(y, eps) & plain) & ((1 << kBlock) - 1);
    if (open != 0) {
      D::store_all(spare, y);
      return open;
    }
    D::store_all(out, y);
    return 0;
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

  static float one_value(float x, int quarter) { return quarter == 0 ? exact_sinf(x) : exact_cosf(x); }

  // kBlock values, the shorter way where it is certain. A lane it leaves open, and a lane
  // the one-value function must answer (an argument of 0 starts most runs), is answered by
  // that function; a block with more than two open lanes (results near 0 in a row) is
  // evaluated the exact way in lanes first.
  [[gnu::always_inline]] static void block(const float* x, float* out, int quarter) {
    // The block's floats are told apart four at a time, whatever the vectors' width.
    static_assert(kBlock % 4 == 0);
    int plain = 0;
    for (int f = 0; f < kBlock; f += 4) plain |= plain_floats(_mm_loadu_ps(x + f), quarter) << f;
    float spare[kBlock];
    int open = quick(x, out, spare, quarter, plain);
    if (open == 0) return;
    if (more_than_two(open & plain)) {
      sin_quadrant(x, spare, quarter);
      open = ~plain;
    }
    // out may be x: each lane's argument is read before its result is written.
    for (int l = 0; l < kBlock; ++l) out[l] = (open & (1 << l)) != 0 ? one_value(x[l], quarter) : spare[l];
  }

  static void run(const float* x, float* out, int32_t n, int quarter) {
    int32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) block(x + i, out + i, quarter);
    if (i == n) return;
    // The run's end, padded to a whole block with an argument the shorter way settles, so
    // that short runs and the last values of long ones cost what a block costs.
    float end[kBlock];
    const int32_t m = n - i;
    for (int l = 0; l < kBlock; ++l) end[l] = l < m ? x[i + l] : 1.0f;
    block(end, end, quarter);
    for (int l = 0; l < m; ++l) out[i + l] = end[l];
  }
};

}  // namespace
