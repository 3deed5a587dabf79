// The voice lanes' driving loop: a piece's sounding voices packed into groups of W lanes,
// then step after step of kLaneStep samples the envelope pass, each group's play (or, for
// voices in unison, the passes shared across the groups), the filter pass and the mix, and
// at the end every lane back into its voice. Included by the two lane units, each with its
// own set of vector operations (voice_lanes_sse2.cpp, voice_lanes_avx2.cpp); the class and
// its passes are listed in voice_lanes_class.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/synth_engine.h"
#include "engine/voice_lanes_class.h"
#include "engine/voice_lanes_envelopes.h"
#include "engine/voice_lanes_filters.h"
#include "engine/voice_lanes_group.h"
#include "engine/voice_lanes_lfo.h"
#include "engine/voice_lanes_mix.h"
#include "engine/voice_lanes_modulation.h"
#include "engine/voice_lanes_oscillators.h"
#include "engine/voice_lanes_pack.h"
#include "engine/voice_lanes_play.h"
#include "engine/voice_lanes_positions.h"

namespace {

// Whether every sounding voice plays in unison with the first: struck together, so that
// their three envelopes and their LFO give the same values in every sample (notes and
// velocities may differ), and no group needs the folding shape. Then one group's
// envelopes serve every group, and the positions of all groups run side by side.
template <class V>
inline bool Lanes<V>::in_unison(const SynthEngine& e, const LaneGroup<W>* groups, int used, const LaneShared& sh) {
  const Voice& a = e.voice[groups[0].voice[0]];
  for (int gi = 0; gi < used; ++gi) {
    const LaneGroup<W>& g = groups[gi];
    if (shape_of(g, sh).fold) return false;
    for (int l = 0; l < g.count; ++l) {
      const Voice& v = e.voice[g.voice[l]];
      if (v.count != a.count || (v.state == VOICE_HELD) != (a.state == VOICE_HELD)) return false;
      if (!same_bits(v.us_per_smp, a.us_per_smp) || !same_bits(v.lfo_phase, a.lfo_phase)) return false;
      for (int k = 0; k < kEnvelopes; ++k)
        if (!same_envelope(v.env[k], a.env[k], v.env_last[k], a.env_last[k])) return false;
    }
  }
  return true;
}

// A step of voices in unison: the first group's envelopes for all (the other groups take
// its last values once the piece is played), the positions of every group side by side,
// then each group's modulation and oscillators.
template <class V>
template <bool SubFollows>
inline void Lanes<V>::unison_step(LaneGroup<W>* groups, int used, int32_t j0, int s, const LaneShared& sh, LfoStep& run,
                                  StepBuffers& b) {
  LaneGroup<W>& g0 = groups[0];
  envelopes(g0, j0, s, sh, b, b.env[2]);
  if (!run.filled || !same_bits(run.start, g0.lfo_phase[0])) fill_lfo_step(run, g0.lfo_phase[0], j0, s, sh);
  if constexpr (kGroups > 2)
    if (used > 2) {
      used == 4 ? positions_of<4, SubFollows>(groups, j0, s, sh, run, b.env[1], b.phase_at, b.sub_phase_at)
                : positions_of<3, SubFollows>(groups, j0, s, sh, run, b.env[1], b.phase_at, b.sub_phase_at);
    }
  if (used == 2) positions_of<2, SubFollows>(groups, j0, s, sh, run, b.env[1], b.phase_at, b.sub_phase_at);
  for (int gi = 0; gi < used; ++gi) {
    modulation<false, SubFollows, true>(groups[gi], s, sh, run, b.env[2], b.ctrl[gi], nullptr, b.phase_at[gi],
                                        b.sub_phase_at[gi]);
    oscillators<true, SubFollows, true>(groups[gi], j0, s, sh, run, b.env[0], nullptr, b.phase_at[gi],
                                        b.sub_phase_at[gi], b.out[gi]);
  }
}

template <class V>
inline void Lanes<V>::render(SynthEngine& e, int32_t n) {
  LaneShared sh;
  sh.lfo = e.lfo_tbl;
  sh.mod = e.tbl_mod[kLfoNote];
  sh.main_store = e.store_main.get();
  sh.sub_store = e.sub_tbl == e.tbl_main  ? e.store_main.get()
                 : e.sub_tbl == e.tbl_mod ? e.store_mod.get()
                                          : e.store_lfo.get();
  sh.curve = e.curve.get();
  sh.curve_len = e.curve_len;
  sh.store_len = e.store_len;
  sh.len33 = e.tbl_len[kLfoNote];
  for (double& d : sh.len33d) d = static_cast<double>(sh.len33);
  sh.lfo_to_amp = e.lfo_to_amp, sh.mod_depth = e.mod_depth, sh.main_gain = e.main_lvl * kLanesInv127;
  sh.sub_lvl = e.sub_lvl, sh.lfo_to_flt = e.lfo_to_flt, sh.lfo_to_pitch = e.lfo_to_pitch;
  sh.lfo_step = e.lfo_step, sh.sub_ratio = e.sub_ratio;
  sh.vol = e.vol_buf.get(), sh.bend = e.bend_buf.get();

  LaneGroup<W> groups[kGroups];
  int sounding = 0;
  for (int vi = 0; vi < kVoices; ++vi) {
    if (e.voice[vi].state == VOICE_FREE) continue;
    pack_lane(e, groups[sounding / W], sounding % W, vi, sh);
    ++sounding;
  }
  if (sounding == 0) return;
  const int used = (sounding + W - 1) / W;
  for (int gi = 0; gi < used; ++gi) {
    LaneGroup<W>& g = groups[gi];
    g.count = gi + 1 < used ? W : sounding - gi * W;
    pad_lanes(g);
    g.filter_as_amp = true;
    for (int l = 0; l < g.count; ++l) {
      const Voice& v = e.voice[g.voice[l]];
      g.filter_as_amp &= same_envelope(v.env[0], v.env[2], v.env_last[0], v.env_last[2]);
    }
  }
  // A group alone has nothing to share: it plays as out of unison.
  const bool unison = used > 1 && in_unison(e, groups, used, sh);
  const bool shared_filter = unison && one_filter(groups, used);
  if (unison) {
    // Every lane's envelopes are the first voice's: the first group's lanes take them from
    // its first lane; the other groups need only their last values, at the end.
    pack_envelopes(e, groups[0], 0);
    repeat_envelopes(groups[0], 1);
  } else {
    for (int gi = 0; gi < used; ++gi) {
      for (int l = 0; l < groups[gi].count; ++l) pack_envelopes(e, groups[gi], l);
      repeat_envelopes(groups[gi], groups[gi].count);
    }
  }

  // Out of unison, the amplitude and pitch envelopes serve one group after the other; each
  // group keeps its filter envelope (then its filter's control) and its output until the
  // filters run.
  StepBuffers b;
  LfoStep run;
  run.start = run.end = 0.0f;
  for (int32_t j0 = 0; j0 < n; j0 += kLaneStep) {
    const int s = n - j0 < kLaneStep ? n - j0 : kLaneStep;
    run.filled = false;
    if (unison) {
      bool follows = true;
      for (int gi = 0; gi < used; ++gi) follows &= shape_of(groups[gi], sh).follows;
      follows ? unison_step<true>(groups, used, j0, s, sh, run, b) : unison_step<false>(groups, used, j0, s, sh, run, b);
    } else {
      for (int gi = 0; gi < used; ++gi) {
        envelopes(groups[gi], j0, s, sh, b, b.ctrl[gi]);
        play(groups[gi], j0, s, sh, run, b.env[0], b.env[1], b.ctrl[gi], b.out[gi]);
      }
    }
    LaneGroup<W>& last = groups[used - 1];
    const float* kept[kEnvelopes] = {b.env[0], b.env[1], b.ctrl[used - 1]};
    keep_envelopes(e, kept, last.count - 1, j0, s);
    filters(groups, used, s, shared_filter, b);
    for (int gi = 0; gi < used; ++gi) to_rows(b.out[gi], groups[gi].count, s, b.rows + gi * W);
    add_to_mix(e.mix.get() + j0, b.rows, sounding, s);
  }
  // Nothing in a piece reads another group's envelope state, so in unison the other
  // groups take the first group's last values once, after it.
  if (unison)
    for (int gi = 1; gi < used; ++gi)
      for (int k = 0; k < kEnvelopes; ++k)
        std::memcpy(groups[gi].env[k].last, groups[0].env[k].last, sizeof groups[0].env[k].last);
  const bool swept = lfo_sweeps_filters(e);
  for (int gi = 0; gi < used; ++gi)
    for (int l = 0; l < groups[gi].count; ++l) unpack_lane(e, groups[gi], l, n, swept);
}

}  // namespace
