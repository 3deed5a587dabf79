// One group's step out of unison: the LFO, position, modulation and oscillator passes in
// the shape the group plays in, each shape its own instance of the passes, so no sample
// asks which.
#pragma once

#include <cstdint>

#include "engine/voice_lanes_lfo.h"
#include "engine/voice_lanes_modulation.h"
#include "engine/voice_lanes_oscillators.h"
#include "engine/voice_lanes_positions.h"

namespace {

// The oscillators of every lane for s samples from j0 into out, unfiltered; e0, e1 and
// e2 hold the step's three envelopes, and e2 receives the filter's control.
//
// The stored positions are inside their tables (voices_fit_lanes) and every step folds
// them back, so the LFO's reads never fold, and the modulation wave's reads fold only
// when a lane's own table is longer than the modulation wave's (notes below 22).
template <class V>
inline void Lanes<V>::play(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
                           const float* e1, float* e2, float* out) {
  const PlayShape shape = shape_of(g, sh);
  if (shape.fold)
    play_as<true, false, false, false>(g, j0, s, sh, run, e0, e1, e2, out);
  else if (shape.follows)
    shape.one_lfo ? play_as<false, true, true, true>(g, j0, s, sh, run, e0, e1, e2, out)
                  : play_as<false, true, true, false>(g, j0, s, sh, run, e0, e1, e2, out);
  else
    shape.one_lfo ? play_as<false, true, false, true>(g, j0, s, sh, run, e0, e1, e2, out)
                  : play_as<false, true, false, false>(g, j0, s, sh, run, e0, e1, e2, out);
}

template <class V>
inline auto Lanes<V>::shape_of(const LaneGroup<W>& g, const LaneShared& sh) -> PlayShape {
  bool longer = false, last = false, follows = sh.sub_store == sh.main_store && sh.sub_ratio == 1.0f;
  bool one_lfo = true;
  for (int l = 0; l < W; ++l) {
    longer |= g.len[l] > sh.len33;
    last |= g.main_off[l] + g.len[l] >= sh.store_len || g.sub_off[l] + g.len[l] >= sh.store_len;
    follows &= same_bits(g.phase[l], g.sub_phase[l]);
    one_lfo &= same_bits(g.lfo_phase[l], g.lfo_phase[0]);
  }
  return {longer || last, follows, one_lfo};
}

// ModFold: some lane's table is longer than the modulation wave's (notes below 22).
// Pairs: no lane plays the last table of its store (notes 108 and above).
// SubFollows: the sub-oscillator reads the main wave at the ratio 1 from the main
// oscillator's own position (sub_mix 0, sub_tune 0 or below … 0): its position stays the
// main position bit for bit, the modulation wave is read once for both, and the sub wave's
// read is the main wave's whenever the two modulated positions agree.
// OneLfo: every lane's LFO stands at the same position (voices struck together): the LFO
// and every factor made of it and the shared controls alone are the same in every lane,
// taken from the step's LfoStep, which groups standing at the same position share.
//
// The positions (the only values one sample hands to the next, besides the filter's) run
// first, then the oscillators, which then depend on nothing of the sample before and
// overlap from sample to sample. In one pass a sample's long chain from position to
// filtered output would hold up the next.
template <class V>
template <bool ModFold, bool Pairs, bool SubFollows, bool OneLfo>
inline void Lanes<V>::play_as(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
                              const float* e1, float* e2, float* out) {
  alignas(16) float lfo_at[OneLfo ? 1 : kLaneStep * W];
  alignas(16) float phase_at[kLaneStep * W];
  alignas(16) float sub_phase_at[kLaneStep * W];
  if constexpr (OneLfo)
    if (!run.filled || !same_bits(run.start, g.lfo_phase[0])) fill_lfo_step(run, g.lfo_phase[0], j0, s, sh);
  positions<SubFollows, OneLfo>(g, j0, s, sh, run, e1, lfo_at, phase_at, sub_phase_at);
  // The modulated positions replace the positions they are made of.
  modulation<ModFold, SubFollows, OneLfo>(g, s, sh, run, e2, e2, lfo_at, phase_at, sub_phase_at);
  oscillators<Pairs, SubFollows, OneLfo>(g, j0, s, sh, run, e0, lfo_at, phase_at, sub_phase_at, out);
}

}  // namespace
