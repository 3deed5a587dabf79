// The position pass: the positions the oscillators of every lane read at through a step (and
// the LFO at each sample, for lanes whose LFOs stand apart), and where the step leaves them.
// Each position waits on the one before it, so the pass keeps to that chain alone, and
// groups in unison run it side by side.
#pragma once

#include <cstdint>

#include "engine/voice_lanes_reads.h"

namespace {

// The LFO's value (without OneLfo) and the positions every sample reads at (before they
// advance), and the positions the step ends at.
template <class V>
template <bool SubFollows, bool OneLfo>
inline void Lanes<V>::positions(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run,
                                const float* e1, float* lfo_at, float* phase_at, float* sub_phase_at) {
  const F one = V::set1(1.0f);
  const I len33 = V::set1i(sh.len33);
  const F len33f = V::set1(static_cast<float>(sh.len33));
  int32_t len33i[W];
  for (int l = 0; l < W; ++l) len33i[l] = sh.len33;
  const I no_off = V::set1i(0);
  const F lenf = V::load(g.lenf);
  const F lfo_first = V::set1(sh.lfo[0]);
  const F inc = V::load(g.inc);
  const F lfo_to_pitch = V::set1(sh.lfo_to_pitch);
  const F lfo_step = V::set1(sh.lfo_step), sub_ratio = V::set1(sh.sub_ratio);
  F phase = V::load(g.phase), lfo_phase = V::load(g.lfo_phase), sub_phase = V::load(g.sub_phase);
  for (int jj = 0; jj < s; ++jj) {
    const F bend = V::set1(sh.bend[j0 + jj]);
    F p;
    if constexpr (OneLfo) {
      p = V::set1(run.pitch[jj]);
    } else {
      const F t = read_lanes<false, true>(sh.lfo, no_off, lfo_first, lfo_phase, len33, len33, len33f, sh.len33d, len33i);
      V::store(lfo_at + jj * W, t);
      p = V::add(V::mul(t, lfo_to_pitch), one);
      lfo_phase = wrap_stored_lanes(V::add(lfo_phase, lfo_step), len33f, sh.len33d, len33i);
    }
    V::store(phase_at + jj * W, phase);
    if constexpr (!SubFollows) V::store(sub_phase_at + jj * W, sub_phase);
    const F r = V::mul(V::mul(V::mul(inc, bend), p), V::add(V::load(e1 + jj * W), one));
    phase = wrap_stored_lanes(V::add(phase, r), lenf, g.lend, g.len);
    if constexpr (SubFollows)
      sub_phase = phase;
    else
      sub_phase = wrap_stored_lanes(V::add(sub_phase, V::mul(r, sub_ratio)), lenf, g.lend, g.len);
  }
  if constexpr (OneLfo) lfo_phase = V::set1(run.end);
  V::store(g.phase, phase), V::store(g.lfo_phase, lfo_phase), V::store(g.sub_phase, sub_phase);
}

// positions<SubFollows, true> of G groups in unison (one pitch envelope e1 for all),
// side by side: each group's position waits on its last sample's, so one group alone
// leaves the CPU waiting on that chain; G of them fill the wait.
template <class V>
template <int G, bool SubFollows>
inline void Lanes<V>::positions_of(LaneGroup<W>* gs, int32_t j0, int s, const LaneShared& sh, const LfoStep& run,
                                   const float* e1, float (*phase_at)[kLaneStep * W],
                                   float (*sub_phase_at)[kLaneStep * W]) {
  const F one = V::set1(1.0f);
  const F sub_ratio = V::set1(sh.sub_ratio);
  F phase[G], sub_phase[G], inc[G], lenf[G];
#pragma GCC unroll 4
  for (int q = 0; q < G; ++q) {
    phase[q] = V::load(gs[q].phase), sub_phase[q] = V::load(gs[q].sub_phase);
    inc[q] = V::load(gs[q].inc), lenf[q] = V::load(gs[q].lenf);
  }
  for (int jj = 0; jj < s; ++jj) {
    const F bend = V::set1(sh.bend[j0 + jj]);
    const F p = V::set1(run.pitch[jj]);
    const F pitch_env = V::add(V::load(e1 + jj * W), one);
#pragma GCC unroll 4
    for (int q = 0; q < G; ++q) {
      V::store(phase_at[q] + jj * W, phase[q]);
      if constexpr (!SubFollows) V::store(sub_phase_at[q] + jj * W, sub_phase[q]);
      const F r = V::mul(V::mul(V::mul(inc[q], bend), p), pitch_env);
      phase[q] = wrap_stored_lanes(V::add(phase[q], r), lenf[q], gs[q].lend, gs[q].len);
      if constexpr (SubFollows)
        sub_phase[q] = phase[q];
      else
        sub_phase[q] = wrap_stored_lanes(V::add(sub_phase[q], V::mul(r, sub_ratio)), lenf[q], gs[q].lend, gs[q].len);
    }
  }
  const F lfo_phase = V::set1(run.end);
#pragma GCC unroll 4
  for (int q = 0; q < G; ++q) V::store(gs[q].phase, phase[q]), V::store(gs[q].lfo_phase, lfo_phase), V::store(gs[q].sub_phase, sub_phase[q]);
}

}  // namespace
