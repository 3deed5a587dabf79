// The sounding voices of a piece into the lanes and back: each voice's state, tables and
// filter into its lane of a group before the piece, the lanes past a group's voices as its
// first lane, and each lane's state back into its voice after the piece.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/synth_engine.h"
#include "engine/voice_lanes_group.h"
#include "tone/filter_guard.h"

namespace {

template <int W>
void pack_lane(const SynthEngine& e, LaneGroup<W>& g, int l, int vi, const LaneShared& sh) {
  const Voice& v = e.voice[vi];
  const Filter& f = e.vflt[vi];
  const int note = v.note;
  g.voice[l] = vi;
  g.held[l] = lane_bits(v.state == VOICE_HELD);
  g.count0[l] = v.count;
  g.us[l] = v.us_per_smp;
  g.phase[l] = v.phase;
  g.lfo_phase[l] = v.lfo_phase;
  g.sub_phase[l] = v.sub_phase;
  g.len[l] = e.tbl_len[note];
  g.lenf[l] = static_cast<float>(g.len[l]);
  g.lend[l] = static_cast<double>(g.len[l]);
  g.main_off[l] = static_cast<int32_t>(e.tbl_main[note] - sh.main_store);
  g.sub_off[l] = static_cast<int32_t>(e.sub_tbl[note] - sh.sub_store);
  g.main_first[l] = sh.main_store[g.main_off[l]];
  g.sub_first[l] = sh.sub_store[g.sub_off[l]];
  g.inc[l] = e.tbl_inc[note];
  g.vel[l] = static_cast<float>(v.vel);
  g.x1[l] = f.x1, g.x2[l] = f.x2, g.y1[l] = f.y1, g.y2[l] = f.y2;
  g.in_peak[l] = g.out_peak[l] = 0.0f;
  g.guard_gain[l] = f.guard.gain, g.input_held[l] = f.held > kLanesFlush ? f.held : kLanesFlush;
  const float* tables[5] = {f.b0, f.b1, f.b2, f.a1, f.a2};
  for (int c = 0; c < 5; ++c)
    for (int k = 0; k < 3; ++k) {
      g.coef[c][k][l] = tables[c][k];
      g.slope[c][k][l] = tables[c][k < 2 ? k + 1 : 2] - tables[c][k];
    }
  g.freed[l] = 0;
}

// The three envelopes of lane l (voice g.voice[l]).
template <int W>
void pack_envelopes(const SynthEngine& e, LaneGroup<W>& g, int l) {
  const Voice& v = e.voice[g.voice[l]];
  const float elapsed = static_cast<float>(v.count) * v.us_per_smp;
  for (int k = 0; k < kEnvelopes; ++k) {
    LaneEnvelope<W>& en = g.env[k];
    const EnvState& s = v.env[k];
    en.src[l] = &s;
    en.time_scale[l] = s.time_scale;
    for (int i = 0; i < 4; ++i) en.t_end[i][l] = static_cast<float>(s.t_end[i]);
    set_stage(en, l, elapsed * s.time_scale);
    en.rel_span[l] = s.level[4] - v.env_last[k];
    en.rel_inv[l] = s.inv_len[4];
    en.rel_from[l] = v.env_last[k];
    en.rel_end[l] = static_cast<float>(s.t_rel);
    en.rel_on[l] = lane_bits(s.t_rel != 0);
    en.last[l] = v.env_last[k];
  }
}

// Lanes past the group's voices repeat its first lane; they are computed and never used.
template <int W>
void pad_lanes(LaneGroup<W>& g) {
  auto fill = [&](auto& arr) {
    for (int l = g.count; l < W; ++l) arr[l] = arr[0];
  };
  fill(g.voice), fill(g.held), fill(g.count0), fill(g.us), fill(g.phase), fill(g.lfo_phase);
  fill(g.sub_phase), fill(g.len), fill(g.lenf), fill(g.lend), fill(g.main_off), fill(g.sub_off);
  fill(g.main_first), fill(g.sub_first);
  fill(g.inc), fill(g.vel), fill(g.x1), fill(g.x2), fill(g.y1), fill(g.y2), fill(g.freed);
  fill(g.in_peak), fill(g.out_peak), fill(g.guard_gain), fill(g.input_held);
  for (auto& c : g.coef)
    for (auto& k : c) fill(k);
  for (auto& c : g.slope)
    for (auto& k : c) fill(k);
}

// The envelopes of lanes from..W − 1 as lane 0's.
template <int W>
void repeat_envelopes(LaneGroup<W>& g, int from) {
  auto fill = [&](auto& arr) {
    for (int l = from; l < W; ++l) arr[l] = arr[0];
  };
  for (LaneEnvelope<W>& en : g.env) {
    fill(en.time_scale), fill(en.stage), fill(en.from), fill(en.to), fill(en.base), fill(en.inv);
    fill(en.next), fill(en.rel_span), fill(en.rel_inv), fill(en.rel_from), fill(en.rel_end);
    fill(en.rel_on), fill(en.last), fill(en.src);
    for (auto& t : en.t_end) fill(t);
  }
}

template <int W>
void unpack_lane(SynthEngine& e, const LaneGroup<W>& g, int l, int32_t n, bool swept) {
  Voice& v = e.voice[g.voice[l]];
  Filter& f = e.vflt[g.voice[l]];
  v.phase = g.phase[l];
  v.lfo_phase = g.lfo_phase[l];
  v.sub_phase = g.sub_phase[l];
  if (g.held[l] != 0)
    for (int k = 0; k < kEnvelopes; ++k) v.env_last[k] = g.env[k].last[l];
  if (g.freed[l] != 0) {
    v.state = VOICE_FREE;
    v.note = 0;
    v.count = n;
  } else {
    v.count = g.count0[l] + n;
  }
  f.x1 = g.x1[l], f.x2 = g.x2[l], f.y1 = g.y1[l], f.y2 = g.y2[l];
  filter_guard_piece(f, g.in_peak[l], g.out_peak[l], swept, n);
  // A filter state that is no longer a number would silence the voice for ever.
  if (!std::isfinite(f.y1) || !std::isfinite(f.y2)) f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
}

}  // namespace
