// Positions folded into their tables and the tables read there, every lane at once, as
// table_read.h does for one voice: the common cases without a branch, since which lanes
// need which fold changes every sample, and the rare rest lane by lane through
// table_read.h itself, so both paths give the same bits.
#pragma once

#include <cstdint>

#include "engine/table_read.h"
#include "engine/voice_lanes_class.h"

namespace {

// wrap_into of every lane: untouched in range, else the floor modulo in double, and 0
// for a position that is not finite or does not land inside.
template <class V>
inline auto Lanes<V>::wrap_into_lanes(F x, F wf, const double* wd, const int32_t* w) -> F {
  // One table length beyond the end, the floor modulo is x − w, and that subtraction is
  // exact in single precision (x and w lie within a factor of two of each other). Both
  // cases are taken without a branch, since which lanes need which changes every sample.
  const F in = V::and_(V::ge(x, V::zero()), V::lt(x, wf));
  if (V::mask(in) == V::kAll) return x;
  const F d = V::sub(x, wf);
  const F once = V::and_(V::ge(x, wf), V::lt(d, wf));
  if (V::mask(V::or_(in, once)) == V::kAll) return V::select(in, x, d);
  return floor_mod_lanes(x, in, wf, wd, w);
}

// The rest of wrap_into_lanes, rarely needed: kept out of the loops that read tables.
template <class V>
auto Lanes<V>::floor_mod_lanes(F x, F in, F wf, const double* wd, const int32_t* w) -> F {
  F r;
  if (!V::floor_mod(x, wd, r)) {
    alignas(16) float xs[W];
    V::store(xs, x);
    for (int l = 0; l < W; ++l) xs[l] = wrap_into(xs[l], w[l]);
    return V::load(xs);
  }
  const F finite = V::lt(V::abs(x), V::set1(kLanesNever));
  const F ok = V::and_(V::and_(V::ge(r, V::zero()), V::lt(r, wf)), finite);
  return V::select(in, x, V::and_(r, ok));
}

template <class V>
inline auto Lanes<V>::wrap_stored_lanes(F x, F wf, const double* wd, const int32_t* w) -> F {
  x = V::fold_once(x, wf);
  return wrap_into_lanes(x, wf, wd, w);
}

// read(T, x, w, tlen) of every lane, T at base + off. Without Fold the caller knows every
// position is inside the table already.
//
// With Pairs the float after each lane's table is readable, so T[i] and T[i + 1] come in
// one read and the lanes whose neighbour wraps take their table's first sample, first.
template <class V>
template <bool Fold, bool Pairs>
inline auto Lanes<V>::read_lanes(const float* base, I off, F first, F x, I w, I tlen, F tlenf, const double* tlend,
                                 const int32_t* tleni) -> F {
  if constexpr (Fold) x = wrap_into_lanes(x, tlenf, tlend, tleni);
  const I i = V::cvtt(x);
  // i < tlen, so the neighbour passes the table's end only by landing on it.
  const I j = V::addi(i, V::set1i(1));
  const I wraps = V::ori(V::eqi(j, w), V::eqi(j, tlen));
  F ti, tj;
  if constexpr (Pairs) {
    F tn;
    V::gather_pair(base, V::addi(i, off), ti, tn);
    tj = V::select(V::casti(wraps), first, tn);
  } else {
    ti = V::gather(base, V::addi(i, off));
    tj = V::gather(base, V::addi(V::andnoti(wraps, j), off));
  }
  return V::add(ti, V::mul(V::sub(tj, ti), V::sub(x, V::cvt(i))));
}

}  // namespace
