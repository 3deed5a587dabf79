// The oscillator pass: the main and sub waves of every lane read at the modulated positions,
// shaped by the amplitude envelope and the levels, unfiltered; and the released lanes whose
// amplitude envelope has reached 0, which the piece frees.
#pragma once

#include <cstdint>

#include "engine/voice_lanes_reads.h"

namespace {

// The main and sub oscillators of every sample into out, unfiltered, read at the
// modulated positions u and w.
template <class V>
template <bool Pairs, bool SubFollows, bool OneLfo>
inline void Lanes<V>::oscillators(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run,
                                  const float* e0s, const float* lfo_at, const float* u_at, const float* w_at,
                                  float* out) {
  const F one = V::set1(1.0f), zero = V::zero();
  const I len = V::loadi(g.len);
  const F lenf = V::load(g.lenf);
  const I main_off = V::loadi(g.main_off), sub_off = V::loadi(g.sub_off);
  const F main_first = V::load(g.main_first), sub_first = V::load(g.sub_first);
  const F vel = V::load(g.vel);
  const F lfo_to_amp = V::set1(sh.lfo_to_amp);
  const F main_gain = V::set1(sh.main_gain), sub_lvl = V::set1(sh.sub_lvl);
  const F released = V::andnot(mask_of(g.held), V::casti(V::set1i(-1)));
  F freed = mask_of(g.freed);
  for (int jj = 0; jj < s; ++jj) {
    const F e0 = V::load(e0s + jj * W);
    const F u = V::load(u_at + jj * W), w = V::load(w_at + jj * W);
    // gain × vol and sub_lvl × vol × gain × sub_lvl
    F main_level, sub_level;
    if constexpr (OneLfo) {
      main_level = V::set1(run.main_gain[jj]);
      sub_level = V::set1(run.sub_gain[jj]);
    } else {
      const F vol = V::set1(sh.vol[j0 + jj]);
      const F gain = V::add(V::mul(V::add(V::load(lfo_at + jj * W), one), lfo_to_amp), one);
      main_level = V::mul(gain, vol);
      sub_level = V::mul(V::mul(V::mul(sub_lvl, vol), gain), sub_lvl);
    }
    const F main = read_lanes<true, Pairs>(sh.main_store, main_off, main_first, u, len, len, lenf, g.lend, g.len);
    F x = V::mul(V::mul(main, e0), V::mul(V::mul(main_level, vel), main_gain));
    F sub;
    if (SubFollows && V::mask(V::casti(V::eqi(V::castf(w), V::castf(u)))) == V::kAll)
      sub = main;
    else
      sub = read_lanes<true, Pairs>(sh.sub_store, sub_off, sub_first, w, len, len, lenf, g.lend, g.len);
    x = V::add(x, V::mul(V::mul(sub, e0), sub_level));
    V::store(out + jj * W, x);
    freed = V::or_(freed, V::and_(released, V::eq(e0, zero)));
  }
  V::storei(reinterpret_cast<int32_t*>(g.freed), V::castf(freed));
}

}  // namespace
