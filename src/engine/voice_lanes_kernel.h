// The voice lanes, written once over a set of vector operations V (lane_ops_sse2.h,
// lane_ops_avx2.h) and built once per instruction set. Each expression below is the
// per-voice expression of voice_render.cpp with the same operands in the same order; a
// lane never sees another lane's values. Everything is internal to the translation unit
// that includes it.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/synth_engine.h"
#include "engine/table_read.h"
#include "engine/voice_lanes.h"
#include "tone/filter_guard.h"

namespace {

constexpr int kLanesLfoNote = 33;
constexpr float kLanesInv127 = 0.007874016f;
constexpr float kLanesFlush = 1.0e-25f;
constexpr float kLanesNever = std::numeric_limits<float>::infinity();
constexpr uint32_t kLaneOn = 0xFFFFFFFFu;

// One envelope of every lane: the held stage's line (from, to, start, 1 / length) and the
// time at which that stage ends, or the release's line.
template <int W>
struct LaneEnvelope {
  float time_scale[W];
  float t_end[4][W];
  int32_t stage[W];  // −1 attack, 0 … 3 as the stage search of env_run counts them
  float from[W], to[W], base[W], inv[W], next[W];
  float rel_span[W], rel_inv[W], rel_from[W], rel_end[W];
  uint32_t rel_on[W];
  float last[W];     // the last held value, env_last at the end of the piece
  const EnvState* src[W];
};

// Up to W sounding voices of one piece, as arrays across the lanes.
template <int W>
struct LaneGroup {
  int count;
  int voice[W];
  uint32_t held[W];
  int32_t count0[W];
  float us[W];
  float phase[W], lfo_phase[W], sub_phase[W];
  int32_t len[W];
  float lenf[W];
  double lend[W];
  int32_t main_off[W], sub_off[W];
  float main_first[W], sub_first[W];  // each lane's tables' first samples
  float inc[W], vel[W];
  float x1[W], x2[W], y1[W], y2[W];
  float in_peak[W], out_peak[W];      // the voice filter's input and output peaks in the piece
  float guard_gain[W], input_held[W];  // its guard's gain and held input peak (at least the flush)
  float coef[5][3][W];   // b0 b1 b2 a1 a2, each for the three sets
  float slope[5][3][W];  // set k + 1 − set k (the last set's own difference, 0)
  uint32_t freed[W];
  bool filter_as_amp;  // every lane's filter envelope is its amplitude envelope, bit for bit
  LaneEnvelope<W> env[kEnvelopes];
};

inline bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The fields of an envelope that env_run reads, time_scale to curve_len, lie side by side
// with no padding between them (the record's own tail padding lies beyond them).
constexpr size_t kEnvFrom = offsetof(EnvState, time_scale);
constexpr size_t kEnvBytes = offsetof(EnvState, curve_len) + sizeof(int32_t) - kEnvFrom;
static_assert(kEnvBytes == sizeof(float) * 11 + sizeof(int32_t) * 6 + sizeof(const float*) && kEnvBytes % 4 == 0);

// True when two envelopes of a voice give the same values: every field env_run reads agrees
// bit for bit. Bits, not values, must agree (a comparison of values would take −0 for +0,
// which can give other bits, and never a NaN for itself), so the fields are compared as a
// fixed run of 32-bit words. The compiler keeps that inline; a memcmp of this length is a
// library call, which costs a short piece of sixteen voices 2 %, since every piece compares
// every voice's.
inline bool same_envelope(const EnvState& a, const EnvState& b, float last_a, float last_b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a) + kEnvFrom;
  const auto* pb = reinterpret_cast<const unsigned char*>(&b) + kEnvFrom;
  uint32_t d = std::bit_cast<uint32_t>(last_a) ^ std::bit_cast<uint32_t>(last_b);
  for (size_t at = 0; at < kEnvBytes; at += 4) {
    uint32_t x, y;
    std::memcpy(&x, pa + at, 4);
    std::memcpy(&y, pb + at, 4);
    d |= x ^ y;
  }
  return d == 0;
}

// The values every lane shares during a piece.
struct LaneShared {
  const float* lfo;
  const float* mod;
  const float* main_store;
  const float* sub_store;
  const float* curve;
  int32_t curve_len;
  int32_t store_len;
  int32_t len33;
  double len33d[8];
  float lfo_to_amp, mod_depth, main_gain, sub_lvl, lfo_to_flt, lfo_to_pitch, lfo_step, sub_ratio;
  const float* vol;
  const float* bend;
};

// The LFO of a step from one position, and the factors the lanes make of it and of the
// shared controls alone: gain × vol, sub_lvl × vol × gain × sub_lvl, the factors on the
// filter's control and on the pitch.
struct LfoStep {
  bool filled;
  float start, end;
  float main_gain[kLaneStep], sub_gain[kLaneStep], to_flt[kLaneStep], pitch[kLaneStep];
};

inline uint32_t lane_bits(bool on) { return on ? kLaneOn : 0u; }

// Stage of a held envelope at elapsed time el, as env_run's search finds it, and the line
// that stage follows.
template <int W>
void set_stage(LaneEnvelope<W>& g, int l, float el) {
  const EnvState& s = *g.src[l];
  int stage = -1;
  for (int k = 3; k >= 0; --k)
    if (el > static_cast<float>(s.t_end[k])) {
      stage = k;
      break;
    }
  g.stage[l] = stage;
  g.next[l] = stage < 3 ? static_cast<float>(s.t_end[stage + 1]) : kLanesNever;
  // A zero slope (the hold and the sustain) gives the progress 0, as env_run's does.
  switch (stage) {
    case -1:
      g.from[l] = s.level[0], g.to[l] = s.level[1], g.base[l] = 0.0f, g.inv[l] = s.inv_len[0];
      break;
    case 0:
      g.from[l] = s.level[1], g.to[l] = s.level[1], g.base[l] = 0.0f, g.inv[l] = 0.0f;
      break;
    case 1:
      g.from[l] = s.level[1], g.to[l] = s.level[2], g.base[l] = static_cast<float>(s.t_end[1]), g.inv[l] = s.inv_len[2];
      break;
    case 2:
      g.from[l] = s.level[2], g.to[l] = s.level[3], g.base[l] = static_cast<float>(s.t_end[2]), g.inv[l] = s.inv_len[3];
      break;
    default:
      g.from[l] = s.level[3], g.to[l] = s.level[3], g.base[l] = 0.0f, g.inv[l] = 0.0f;
      break;
  }
}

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

template <class V>
struct Lanes {
  using F = typename V::F;
  using I = typename V::I;
  static constexpr int W = V::W;

  static F mask_of(const uint32_t* bits) { return V::casti(V::loadi(reinterpret_cast<const int32_t*>(bits))); }

  // wrap_into of every lane: untouched in range, else the floor modulo in double, and 0
  // for a position that is not finite or does not land inside.
  [[gnu::always_inline]] static F wrap_into_lanes(F x, F wf, const double* wd, const int32_t* w) {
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
  [[gnu::noinline, gnu::cold]] static F floor_mod_lanes(F x, F in, F wf, const double* wd, const int32_t* w) {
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

  static F wrap_stored_lanes(F x, F wf, const double* wd, const int32_t* w) {
    x = V::fold_once(x, wf);
    return wrap_into_lanes(x, wf, wd, w);
  }

  // read(T, x, w, tlen) of every lane, T at base + off. Without Fold the caller knows every
  // position is inside the table already.
  //
  // With Pairs the float after each lane's table is readable, so T[i] and T[i + 1] come in
  // one read and the lanes whose neighbour wraps take their table's first sample, first.
  template <bool Fold, bool Pairs>
  static F read_lanes(const float* base, I off, F first, F x, I w, I tlen, F tlenf, const double* tlend,
                      const int32_t* tleni) {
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

  // Progress of a held stage at el, shaped by the curve's index i and q, as env_run's
  // shaped() computes it up to the table read.
  static F progress(F el, F base, F inv, F cf) {
    // p > 0 ? (p < 1 ? p : 1) : 0, a p that is not a number giving 0.
    const F p = V::mul(V::sub(el, base), inv);
    return V::mul(V::min(V::max(p, V::zero()), V::set1(1.0f)), cf);
  }

  // Envelope k of every lane for s samples from j0 into out[jj × W + lane].
  //
  // Within a step a held lane whose time does not pass its stage's end follows one line, and
  // its curve index only grows; when no lane's index moves by more than one, the three
  // curve entries it can touch are read once for the step instead of twice per sample. An
  // envelope whose lanes all hold a level (from = to) or have all finished their release
  // writes that level or 0 without any arithmetic: (to − from) × p + from is from exactly.
  static void envelope(LaneGroup<W>& g, int k, int32_t j0, int s, const LaneShared& sh, float* out) {
    LaneEnvelope<W>& en = g.env[k];
    const F held = mask_of(g.held);
    const int held_bits = V::mask(held);
    const F us = V::load(g.us), ts = V::load(en.time_scale);
    const I count = V::addi(V::loadi(g.count0), V::set1i(j0));
    auto elapsed = [&](int jj) { return V::mul(V::mul(V::cvt(V::addi(count, V::set1i(jj))), us), ts); };
    const F one = V::set1(1.0f), zero = V::zero();
    const F cf = V::set1(static_cast<float>(sh.curve_len));
    const I last_index = V::set1i(sh.curve_len - 1);
    const F rel_span = V::load(en.rel_span), rel_inv = V::load(en.rel_inv), rel_from = V::load(en.rel_from);
    const F rel_end = V::load(en.rel_end), rel_on = mask_of(en.rel_on);
    F from = V::load(en.from), to = V::load(en.to), base = V::load(en.base), inv = V::load(en.inv);
    F next = V::load(en.next);
    F last = V::load(en.last);

    const F el_first = elapsed(0), el_last = elapsed(s - 1);
    const bool stable = V::mask(V::and_(V::gt(el_last, next), held)) == 0;
    if (stable && held_bits == V::kAll && V::mask(V::eq(from, to)) == V::kAll) {
      for (int jj = 0; jj < s; ++jj) V::store(out + jj * W, from);
      V::store(en.last, from);
      return;
    }
    if (held_bits == 0 && V::mask(V::and_(V::lt(el_first, rel_end), rel_on)) == 0) {
      for (int jj = 0; jj < s; ++jj) V::store(out + jj * W, zero);
      return;
    }
    bool window = false;
    I i_first = V::set1i(0);
    F c0 = zero, c1 = zero, c2 = zero;
    if (stable && held_bits != 0) {
      i_first = V::cvtt(progress(el_first, base, inv, cf));
      const I i_last = V::cvtt(progress(el_last, base, inv, cf));
      const I moves = V::gti(i_last, V::addi(i_first, V::set1i(1)));
      window = V::mask(V::and_(V::casti(moves), held)) == 0;
      if (window) {
        auto entry = [&](int d) {
          const I at = V::addi(i_first, V::set1i(d));
          const I beyond = V::gti(at, last_index);
          return V::gather(sh.curve, V::ori(V::andi(beyond, last_index), V::andnoti(beyond, at)));
        };
        c0 = entry(0), c1 = entry(1), c2 = entry(2);
      }
    }

    for (int jj = 0; jj < s; ++jj) {
      const F el = elapsed(jj);
      F held_out = zero, rel_out = zero;
      if (held_bits != 0) {
        if (!stable) {
          const int passed = V::mask(V::and_(V::gt(el, next), held));
          if (passed != 0) {
            alignas(16) float els[W];
            V::store(els, el);
            for (int l = 0; l < W; ++l)
              if (passed & (1 << l)) set_stage(en, l, els[l]);
            from = V::load(en.from), to = V::load(en.to), base = V::load(en.base), inv = V::load(en.inv);
            next = V::load(en.next);
          }
        }
        const F q = progress(el, base, inv, cf);
        const I i = V::cvtt(q);
        const I inside = V::gti(last_index, i);
        F lo, hi;
        if (window) {
          const F at_first = V::casti(V::eqi(i, i_first));
          lo = V::select(at_first, c0, c1);
          hi = V::select(at_first, c1, c2);
        } else {
          lo = V::gather(sh.curve, V::andi(i, inside));
          hi = V::gather(sh.curve, V::andi(V::addi(i, V::set1i(1)), inside));
        }
        const F shaped = V::select(V::casti(inside), V::add(lo, V::mul(V::sub(hi, lo), V::sub(q, V::cvt(i)))), one);
        held_out = V::add(V::mul(V::sub(to, from), shaped), from);
      }
      if (held_bits != V::kAll) {
        const F line = V::add(V::mul(V::mul(rel_span, el), rel_inv), rel_from);
        rel_out = V::and_(line, V::and_(V::lt(el, rel_end), rel_on));
      }
      const F o = V::select(held, held_out, rel_out);
      V::store(out + jj * W, o);
      last = V::select(held, o, last);
    }
    V::store(en.last, last);
  }

  // Coefficient c of every lane, blended between its sets at h as filter_run blends.
  static F coefficient(const LaneGroup<W>& g, int c, F at0, F at1, F t) {
    const F lo = V::select(at0, V::load(g.coef[c][0]), V::select(at1, V::load(g.coef[c][1]), V::load(g.coef[c][2])));
    const F d = V::select(at0, V::load(g.slope[c][0]), V::select(at1, V::load(g.slope[c][1]), V::load(g.slope[c][2])));
    return V::add(lo, V::mul(d, t));
  }
  // The same when every lane blends from set k.
  static F coefficient_from(const LaneGroup<W>& g, int c, int k, F t) {
    return V::add(V::load(g.coef[c][k]), V::mul(V::load(g.slope[c][k]), t));
  }

  static F flushed(F x) { return V::andnot(V::lt(V::abs(x), V::set1(kLanesFlush)), x); }

  // The oscillators of every lane for s samples from j0 into out, unfiltered; e0, e1 and
  // e2 hold the step's three envelopes, and e2 receives the filter's control.
  //
  // The stored positions are inside their tables (voices_fit_lanes) and every step folds
  // them back, so the LFO's reads never fold, and the modulation wave's reads fold only
  // when a lane's own table is longer than the modulation wave's (notes below 22).
  static void play(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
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

  // Which of play_as's shapes a group plays in a step (its template arguments below).
  struct PlayShape {
    bool fold;  // ModFold and not Pairs
    bool follows, one_lfo;
  };
  static PlayShape shape_of(const LaneGroup<W>& g, const LaneShared& sh) {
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
  template <bool ModFold, bool Pairs, bool SubFollows, bool OneLfo>
  static void play_as(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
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

  // The positions the main and sub waves are read at, the modulation wave's phase
  // modulation applied (u and w of voice_render), over the positions; and the filter's
  // control (the filter envelope e2s with the LFO applied) into ctrl, which is e2s itself
  // unless other groups read the same filter envelope after this one. Its own
  // pass, so that the chain from position to modulated position and the chain from there to
  // the waves each fit many samples in flight.
  template <bool ModFold, bool SubFollows, bool OneLfo>
  static void modulation(const LaneGroup<W>& g, int s, const LaneShared& sh, const LfoStep& run, const float* e2s, float* ctrl,
                         const float* lfo_at, float* phase_at, float* sub_phase_at) {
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
  template <bool OneLfo>
  static void store_control(const LfoStep& run, int jj, const float* lfo_at, F lfo_to_flt, F e2, float* ctrl) {
    const F one = V::set1(1.0f);
    F to_flt;
    if constexpr (OneLfo)
      to_flt = V::set1(run.to_flt[jj]);
    else
      to_flt = V::add(V::mul(V::add(V::load(lfo_at + jj * W), one), lfo_to_flt), one);
    V::store(ctrl + jj * W, V::mul(e2, to_flt));
  }

  // The LFO from position start over a step, and the factors the lanes make of it alone.
  // The positions come first, one after the other (each waits on the one before, and on
  // nothing else); the reads and the factors then take W samples a vector.
  static void fill_lfo_step(LfoStep& run, float start, int32_t j0, int s, const LaneShared& sh) {
    alignas(16) float pos[kLaneStep];
    float at = start;
    for (int jj = 0; jj < s; ++jj) {
      pos[jj] = at;
      at = wrap_stored(at + sh.lfo_step, sh.len33);
    }
    const F one = V::set1(1.0f);
    const I len33 = V::set1i(sh.len33);
    const F len33f = V::set1(static_cast<float>(sh.len33));
    int32_t len33i[W];
    for (int l = 0; l < W; ++l) len33i[l] = sh.len33;
    const F first = V::set1(sh.lfo[0]);
    const F lfo_to_amp = V::set1(sh.lfo_to_amp), lfo_to_pitch = V::set1(sh.lfo_to_pitch);
    const F lfo_to_flt = V::set1(sh.lfo_to_flt), sub_lvl = V::set1(sh.sub_lvl);
    int jj = 0;
    for (; jj + W <= s; jj += W) {
      const F t = read_lanes<true, true>(sh.lfo, V::set1i(0), first, V::load(pos + jj), len33, len33, len33f, sh.len33d, len33i);
      const F a = V::add(t, one);
      const F gain = V::add(V::mul(a, lfo_to_amp), one);
      const F vol = V::load(sh.vol + j0 + jj);
      V::store(run.pitch + jj, V::add(V::mul(t, lfo_to_pitch), one));
      V::store(run.main_gain + jj, V::mul(gain, vol));
      V::store(run.sub_gain + jj, V::mul(V::mul(V::mul(sub_lvl, vol), gain), sub_lvl));
      V::store(run.to_flt + jj, V::add(V::mul(a, lfo_to_flt), one));
    }
    for (; jj < s; ++jj) {
      const float t = read(sh.lfo, pos[jj], sh.len33, sh.len33);
      const float a = t + 1.0f;
      const float gain = a * sh.lfo_to_amp + 1.0f;
      const float vol = sh.vol[j0 + jj];
      run.pitch[jj] = t * sh.lfo_to_pitch + 1.0f;
      run.main_gain[jj] = gain * vol;
      run.sub_gain[jj] = sh.sub_lvl * vol * gain * sh.sub_lvl;
      run.to_flt[jj] = a * sh.lfo_to_flt + 1.0f;
    }
    run.start = start;
    run.end = at;
    run.filled = true;
  }

  // The LFO's value (without OneLfo) and the positions every sample reads at (before they
  // advance), and the positions the step ends at.
  template <bool SubFollows, bool OneLfo>
  static void positions(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run, const float* e1,
                        float* lfo_at, float* phase_at, float* sub_phase_at) {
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
  template <int G, bool SubFollows>
  static void positions_of(LaneGroup<W>* gs, int32_t j0, int s, const LaneShared& sh, const LfoStep& run, const float* e1,
                           float (*phase_at)[kLaneStep * W], float (*sub_phase_at)[kLaneStep * W]) {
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

  // The main and sub oscillators of every sample into out, unfiltered, read at the
  // modulated positions u and w.
  template <bool Pairs, bool SubFollows, bool OneLfo>
  static void oscillators(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run, const float* e0s,
                          const float* lfo_at, const float* u_at, const float* w_at, float* out) {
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

  // h = 2 × control held to 0 … 2 over the control of a step, and the set every lane blends
  // from throughout the step (0 or 1), or −1 when that changes.
  static int blend_points(float* ctrl, int s) {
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
  template <int G, bool Shared>
  static void voice_filter(LaneGroup<W>* const* gs, const float* const* hs, float* const* outs, const int* sets, int s,
                           const float (*cs)[kLaneStep * W]) {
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

  // mix[j0 + jj] += the voices' outputs in voice order; rows[a] is the a-th sounding voice.
  static void add_to_mix(float* mix, const float (*rows)[kLaneStep], int voices, int s) {
    int jj = 0;
    for (; jj + W <= s; jj += W) {
      F acc = V::load(mix + jj);
      for (int a = 0; a < voices; ++a) acc = V::add(acc, V::load(rows[a] + jj));
      V::store(mix + jj, acc);
    }
    for (; jj < s; ++jj) {
      float acc = mix[jj];
      for (int a = 0; a < voices; ++a) acc += rows[a][jj];
      mix[jj] = acc;
    }
  }

  // The lanes' outputs (sample after sample, W lanes each) as one row per voice.
  static void to_rows(const float* out, int count, int s, float (*rows)[kLaneStep]) {
    int jj = 0;
    for (; jj + W <= s; jj += W) {
      F block[W];
      for (int k = 0; k < W; ++k) block[k] = V::load(out + (jj + k) * W);
      V::transpose(block);
      for (int l = 0; l < count; ++l) V::store(rows[l] + jj, block[l]);
    }
    for (; jj < s; ++jj)
      for (int l = 0; l < count; ++l) rows[l][jj] = out[jj * W + l];
  }

  // The envelope buffers end as rendering one voice after another leaves them: holding the
  // last sounding voice's envelopes, the filter's with the LFO applied.
  static void keep_envelopes(SynthEngine& e, const float* const* env, int lane, int32_t j0, int s) {
    for (int k = 0; k < kEnvelopes; ++k) {
      float* to = e.env_buf[k].get() + j0;
      int jj = 0;
      // Eight lanes are turned over in blocks; for four, the turn costs more than the
      // copies it saves.
      if constexpr (W == 8)
        for (; jj + W <= s; jj += W) {
          F block[W];
          for (int i = 0; i < W; ++i) block[i] = V::load(env[k] + (jj + i) * W);
          V::transpose(block);
          V::store(to + jj, block[lane]);
        }
      for (; jj < s; ++jj) to[jj] = env[k][jj * W + lane];
    }
  }

  // Whether every sounding voice plays in unison with the first: struck together, so that
  // their three envelopes and their LFO give the same values in every sample (notes and
  // velocities may differ), and no group needs the folding shape. Then one group's
  // envelopes serve every group, and the positions of all groups run side by side.
  static bool in_unison(const SynthEngine& e, const LaneGroup<W>* groups, int used, const LaneShared& sh) {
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

  // Whether every lane's filter has the first lane's coefficient sets (the voices' filters
  // are designed from the same corners unless the patch tracks the keys).
  static bool one_filter(const LaneGroup<W>* groups, int used) {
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
  static void shared_coefficients(const LaneGroup<W>& g, const float* h_at, int set, int s, float (*cs)[kLaneStep * W]) {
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

  static constexpr int kGroups = (kVoices + W - 1) / W;

  // A step's buffers, sample after sample, W lanes each.
  struct StepBuffers {
    alignas(16) float env[kEnvelopes][kLaneStep * W];  // the envelopes of the group playing (all, in unison)
    alignas(16) float ctrl[kGroups][kLaneStep * W];    // each group's filter control
    alignas(16) float out[kGroups][kLaneStep * W];     // each group's output
    alignas(16) float rows[kVoices][kLaneStep];        // the outputs, one row per voice
    // In unison: every group's positions, then its modulated positions.
    alignas(16) float phase_at[kGroups][kLaneStep * W];
    alignas(16) float sub_phase_at[kGroups][kLaneStep * W];
    alignas(16) float coef[5][kLaneStep * W];  // with one filter: the step's coefficients
  };

  // The envelopes of group g for a step into b.env (the filter envelope into e2).
  static void envelopes(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, StepBuffers& b, float* e2) {
    envelope(g, 0, j0, s, sh, b.env[0]);
    envelope(g, 1, j0, s, sh, b.env[1]);
    if (g.filter_as_amp) {
      std::memcpy(e2, b.env[0], sizeof(float) * static_cast<size_t>(s * W));
      std::memcpy(g.env[2].last, g.env[0].last, sizeof g.env[2].last);
    } else {
      envelope(g, 2, j0, s, sh, e2);
    }
  }

  // A step of voices in unison: the first group's envelopes for all (the other groups take
  // its last values once the piece is played), the positions of every group side by side,
  // then each group's modulation and oscillators.
  template <bool SubFollows>
  static void unison_step(LaneGroup<W>* groups, int used, int32_t j0, int s, const LaneShared& sh, LfoStep& run,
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

  // The voice filters of every group over its output, two groups side by side.
  static void filters(LaneGroup<W>* groups, int used, int s, bool shared, StepBuffers& b) {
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

  static void render(SynthEngine& e, int32_t n) {
    LaneShared sh;
    sh.lfo = e.lfo_tbl;
    sh.mod = e.tbl_mod[kLanesLfoNote];
    sh.main_store = e.store_main.get();
    sh.sub_store = e.sub_tbl == e.tbl_main  ? e.store_main.get()
                   : e.sub_tbl == e.tbl_mod ? e.store_mod.get()
                                            : e.store_lfo.get();
    sh.curve = e.curve.get();
    sh.curve_len = e.curve_len;
    sh.store_len = e.store_len;
    sh.len33 = e.tbl_len[kLanesLfoNote];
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
};

}  // namespace
