// The modulation pass: the modulation wave applied to the positions of every lane, and the
// filter's control, the filter envelope with the LFO applied.
#pragma once

#include <cstdint>

#include "engine/voice_lanes_reads.h"

namespace {

// The positions the main and sub waves are read at, the modulation wave's phase
// modulation applied (u and w of voice_render), over the positions; and the filter's
// control (the filter envelope e2s with the LFO applied) into ctrl, which is e2s itself
// unless other groups read the same filter envelope after this one. Its own
// pass, so that the chain from position to modulated position and the chain from there to
// the waves each fit many samples in flight.
template <class V>
template <bool ModFold, bool SubFollows, bool OneLfo>
inline void Lanes<V>::modulation(const LaneGroup<W>& g, int s, const LaneShared& sh, const LfoStep& run,
                                 const float* e2s, float* ctrl, const float* lfo_at, float* phase_at,
                                 float* sub_phase_at) {
  const F one = V::set1(1.0f);
  const I len33 = V::set1i(sh.len33);
  const F len33f = V::set1(static_cast<float>(sh.len33));
  int32_t len33i[W];
  for (int l = 0; l < W; ++l) len33i[l] = sh.len33;
  const I len = V::loadi(g.len);
  const I no_off = V::set1i(0);
  const F mod_first = V::set1(sh.mod[0]);
  const F mod_depth = V::set1(sh.mod_depth), lfo_to_flt = V::set1(sh.lfo_to_flt);
  for (int jj = 0; jj < s; ++jj) {
    const F e2 = V::load(e2s + jj * W);
    const F phase = V::load(phase_at + jj * W);
    const F sub_phase = SubFollows ? phase : V::load(sub_phase_at + jj * W);
    F m, ms;
    if constexpr (SubFollows) {
      // read(M, phase, L33, L33) and read(M, phase, L, L33) differ only in where the
      // neighbour wraps.
      const I i = V::cvtt(phase);
      const I j = V::addi(i, V::set1i(1));
      const I wraps = V::eqi(j, len33);
      F ti, tn;
      V::gather_pair(sh.mod, i, ti, tn);
      const F f = V::sub(phase, V::cvt(i));
      const I sub_wraps = V::ori(V::eqi(j, len), wraps);
      if (V::mask(V::casti(sub_wraps)) == 0) {
        // No neighbour wraps (nearly every sample): both reads and both modulated
        // positions are one and the same.
        const F u = V::mul(V::add(V::mul(V::mul(V::add(ti, V::mul(V::sub(tn, ti), f)), mod_depth), e2), one), phase);
        V::store(phase_at + jj * W, u);
        V::store(sub_phase_at + jj * W, u);
        store_control<OneLfo>(run, jj, lfo_at, lfo_to_flt, e2, ctrl);
        continue;
      }
      m = V::add(ti, V::mul(V::sub(V::select(V::casti(wraps), mod_first, tn), ti), f));
      ms = V::add(ti, V::mul(V::sub(V::select(V::casti(sub_wraps), mod_first, tn), ti), f));
    } else {
      m = read_lanes<ModFold, true>(sh.mod, no_off, mod_first, phase, len33, len33, len33f, sh.len33d, len33i);
      ms = read_lanes<ModFold, true>(sh.mod, no_off, mod_first, sub_phase, len, len33, len33f, sh.len33d, len33i);
    }
    V::store(phase_at + jj * W, V::mul(V::add(V::mul(V::mul(m, mod_depth), e2), one), phase));
    V::store(sub_phase_at + jj * W, V::mul(V::add(V::mul(V::mul(ms, mod_depth), e2), one), sub_phase));
    store_control<OneLfo>(run, jj, lfo_at, lfo_to_flt, e2, ctrl);
  }
}

// The filter's control of sample jj: the filter envelope with the LFO applied.
template <class V>
template <bool OneLfo>
inline void Lanes<V>::store_control(const LfoStep& run, int jj, const float* lfo_at, F lfo_to_flt, F e2, float* ctrl) {
  const F one = V::set1(1.0f);
  F to_flt;
  if constexpr (OneLfo)
    to_flt = V::set1(run.to_flt[jj]);
  else
    to_flt = V::add(V::mul(V::add(V::load(lfo_at + jj * W), one), lfo_to_flt), one);
  V::store(ctrl + jj * W, V::mul(e2, to_flt));
}

}  // namespace
