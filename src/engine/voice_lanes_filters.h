// The filter pass: every lane's voice filter over its output, its three coefficient sets
// blended at the filter's control, each output held to its guard's bound; with one
// coefficient blend for every lane when the groups share their filters and control.
#pragma once

#include "engine/voice_lanes_class.h"

namespace {

// Coefficient c of every lane, blended between its sets at h as filter_run blends.
template <class V>
inline auto Lanes<V>::coefficient(const LaneGroup<W>& g, int c, F at0, F at1, F t) -> F {
  const F lo = V::select(at0, V::load(g.coef[c][0]), V::select(at1, V::load(g.coef[c][1]), V::load(g.coef[c][2])));
  const F d = V::select(at0, V::load(g.slope[c][0]), V::select(at1, V::load(g.slope[c][1]), V::load(g.slope[c][2])));
  return V::add(lo, V::mul(d, t));
}
// The same when every lane blends from set k.
template <class V>
inline auto Lanes<V>::coefficient_from(const LaneGroup<W>& g, int c, int k, F t) -> F {
  return V::add(V::load(g.coef[c][k]), V::mul(V::load(g.slope[c][k]), t));
}

// x, or 0 when its magnitude is below the flush level, as filter_run flushes the recursion's
// values so that it never enters denormal numbers.
template <class V>
inline auto Lanes<V>::flushed(F x) -> F {
  return V::andnot(V::lt(V::abs(x), V::set1(kLanesFlush)), x);
}

// h = 2 × control held to 0 … 2 over the control of a step, and the set every lane blends
// from throughout the step (0 or 1), or −1 when that changes.
template <class V>
inline int Lanes<V>::blend_points(float* ctrl, int s) {
  const F two = V::set1(2.0f), zero = V::zero();
  F lo = two, hi = zero;
  for (int jj = 0; jj < s; ++jj) {
    // h >= 2 ? 2 : (h > 0 ? h : 0), a control that is not a number playing set 0.
    const F h = V::min(V::max(V::mul(two, V::load(ctrl + jj * W)), zero), two);
    V::store(ctrl + jj * W, h);
    lo = V::min(lo, h), hi = V::max(hi, h);
  }
  const F one = V::set1(1.0f);
  if (V::mask(V::lt(hi, one)) == V::kAll) return 0;
  if (V::mask(V::and_(V::ge(lo, one), V::lt(hi, two))) == V::kAll) return 1;
  return -1;
}

// The voice filters of G groups over their outputs: three sets blended at h (over the
// control, from blend_points). Each filter's recursion waits on its last sample; G of
// them side by side keep the CPU busy meanwhile.
//
// With Shared every lane of every group blends the same sets at the same control, and the
// step's coefficients come ready from shared_coefficients (cs); hs and sets are unused.
template <class V>
template <int G, bool Shared>
inline void Lanes<V>::voice_filter(LaneGroup<W>* const* gs, const float* const* hs, float* const* outs, const int* sets,
                                   int s, const float (*cs)[kLaneStep * W]) {
  F x1[G], x2[G], y1[G], y2[G], kf[G], in_peak[G], out_peak[G], gain[G], held[G];
  const LaneGroup<W>* grp[G];
  const float* h_at[G];
  float* out[G];
  int set[G];
#pragma GCC unroll 4
  for (int q = 0; q < G; ++q) {
    grp[q] = gs[q], out[q] = outs[q];
    h_at[q] = Shared ? nullptr : hs[q], set[q] = Shared ? 0 : sets[q];
    kf[q] = V::set1(static_cast<float>(set[q]));
    // Every x after the first is one already flushed, and flushing is idempotent.
    x1[q] = flushed(V::load(gs[q]->x1)), x2[q] = V::load(gs[q]->x2);
    y1[q] = V::load(gs[q]->y1), y2[q] = V::load(gs[q]->y2);
    in_peak[q] = V::load(gs[q]->in_peak), out_peak[q] = V::load(gs[q]->out_peak);
    gain[q] = V::load(gs[q]->guard_gain), held[q] = V::load(gs[q]->input_held);
  }
  for (int jj = 0; jj < s; ++jj) {
    F sb0, sb1, sb2, sa1, sa2;
    if constexpr (Shared) {
      sb0 = V::load(cs[0] + jj * W), sb1 = V::load(cs[1] + jj * W), sb2 = V::load(cs[2] + jj * W);
      sa1 = V::load(cs[3] + jj * W), sa2 = V::load(cs[4] + jj * W);
    }
#pragma GCC unroll 4
    for (int q = 0; q < G; ++q) {
      const LaneGroup<W>& g = *grp[q];
      F b0, b1, b2, a1, a2;
      if constexpr (Shared) {
        b0 = sb0, b1 = sb1, b2 = sb2, a1 = sa1, a2 = sa2;
      } else if (set[q] >= 0) {
        const F h = V::load(h_at[q] + jj * W);
        // The control moves slowly: nearly always every lane blends from the same set.
        const F tk = V::sub(h, kf[q]);
        b0 = coefficient_from(g, 0, set[q], tk), b1 = coefficient_from(g, 1, set[q], tk);
        b2 = coefficient_from(g, 2, set[q], tk), a1 = coefficient_from(g, 3, set[q], tk);
        a2 = coefficient_from(g, 4, set[q], tk);
      } else {
        const F h = V::load(h_at[q] + jj * W);
        const I k = V::cvtt(h);
        const F at0 = V::casti(V::eqi(k, V::set1i(0))), at1 = V::casti(V::eqi(k, V::set1i(1)));
        const F tk = V::sub(h, V::cvt(k));
        b0 = coefficient(g, 0, at0, at1, tk), b1 = coefficient(g, 1, at0, at1, tk);
        b2 = coefficient(g, 2, at0, at1, tk), a1 = coefficient(g, 3, at0, at1, tk);
        a2 = coefficient(g, 4, at0, at1, tk);
      }
      const F x = flushed(V::load(out[q] + jj * W));
      y1[q] = flushed(y1[q]);
      F y = V::sub(V::sub(V::add(V::add(V::mul(b0, x), V::mul(b1, x1[q])), V::mul(b2, x2[q])), V::mul(a1, y1[q])),
                   V::mul(a2, y2[q]));
      // Each output held to the guard's bound, which no fixed blend of the sets reaches.
      in_peak[q] = V::max(V::abs(x), in_peak[q]), out_peak[q] = V::max(V::abs(y), out_peak[q]);
      const F bound = V::mul(gain[q], V::max(held[q], in_peak[q]));
      y = V::min(V::max(y, V::sub(V::zero(), bound)), bound);
      x2[q] = x1[q], x1[q] = x, y2[q] = y1[q], y1[q] = y;
      V::store(out[q] + jj * W, y);
    }
  }
#pragma GCC unroll 4
  for (int q = 0; q < G; ++q) {
    V::store(gs[q]->x1, x1[q]), V::store(gs[q]->x2, x2[q]);
    V::store(gs[q]->y1, y1[q]), V::store(gs[q]->y2, y2[q]);
    V::store(gs[q]->in_peak, in_peak[q]), V::store(gs[q]->out_peak, out_peak[q]);
  }
}

// Whether every lane's filter has the first lane's coefficient sets (the voices' filters
// are designed from the same corners unless the patch tracks the keys).
template <class V>
inline bool Lanes<V>::one_filter(const LaneGroup<W>* groups, int used) {
  I differ = V::set1i(0);
  for (int gi = 0; gi < used; ++gi)
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k) {
        const I first = V::castf(V::set1(groups[0].coef[c][k][0]));
        differ = V::ori(differ, V::andnoti(V::eqi(V::castf(V::load(groups[gi].coef[c][k])), first), V::set1i(-1)));
      }
  return V::mask(V::casti(differ)) == 0;
}

// The five coefficients of every sample of a step, blended at h (blend_points' output,
// from set `set`), as voice_filter blends them: cs[c][jj × W + lane].
template <class V>
inline void Lanes<V>::shared_coefficients(const LaneGroup<W>& g, const float* h_at, int set, int s,
                                          float (*cs)[kLaneStep * W]) {
  if (set >= 0) {
    const F kf = V::set1(static_cast<float>(set));
    for (int jj = 0; jj < s; ++jj) {
      const F tk = V::sub(V::load(h_at + jj * W), kf);
      for (int c = 0; c < 5; ++c) V::store(cs[c] + jj * W, coefficient_from(g, c, set, tk));
    }
    return;
  }
  for (int jj = 0; jj < s; ++jj) {
    const F h = V::load(h_at + jj * W);
    const I k = V::cvtt(h);
    const F at0 = V::casti(V::eqi(k, V::set1i(0))), at1 = V::casti(V::eqi(k, V::set1i(1)));
    const F tk = V::sub(h, V::cvt(k));
    for (int c = 0; c < 5; ++c) V::store(cs[c] + jj * W, coefficient(g, c, at0, at1, tk));
  }
}

// The voice filters of every group over its output, two groups side by side.
template <class V>
inline void Lanes<V>::filters(LaneGroup<W>* groups, int used, int s, bool shared, StepBuffers& b) {
  int sets[kGroups];
  if (shared) {
    // Every group's control is the first's, bit for bit.
    sets[0] = blend_points(b.ctrl[0], s);
    shared_coefficients(groups[0], b.ctrl[0], sets[0], s, b.coef);
  } else {
    for (int gi = 0; gi < used; ++gi) sets[gi] = blend_points(b.ctrl[gi], s);
  }
  int gi = 0;
  for (; gi + 1 < used; gi += 2) {
    LaneGroup<W>* two[2] = {&groups[gi], &groups[gi + 1]};
    const float* h[2] = {b.ctrl[gi], b.ctrl[gi + 1]};
    float* o[2] = {b.out[gi], b.out[gi + 1]};
    shared ? voice_filter<2, true>(two, h, o, sets + gi, s, b.coef) : voice_filter<2, false>(two, h, o, sets + gi, s, b.coef);
  }
  if (gi < used) {
    LaneGroup<W>* one[1] = {&groups[gi]};
    const float* h[1] = {b.ctrl[gi]};
    float* o[1] = {b.out[gi]};
    shared ? voice_filter<1, true>(one, h, o, sets + gi, s, b.coef) : voice_filter<1, false>(one, h, o, sets + gi, s, b.coef);
  }
}

}  // namespace
