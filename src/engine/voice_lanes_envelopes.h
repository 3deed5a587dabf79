// The envelope pass: the three envelopes of every lane of a group over a step, each held
// lane following its stage's line and each released lane its release, and the envelope
// buffers the engine keeps after the piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/voice_lanes_class.h"

namespace {

// Progress of a held stage at el, shaped by the curve's index i and q, as env_run's
// shaped() computes it up to the table read.
template <class V>
inline auto Lanes<V>::progress(F el, F base, F inv, F cf) -> F {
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
template <class V>
inline void Lanes<V>::envelope(LaneGroup<W>& g, int k, int32_t j0, int s, const LaneShared& sh, float* out) {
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

// The envelopes of group g for a step into b.env (the filter envelope into e2).
template <class V>
inline void Lanes<V>::envelopes(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, StepBuffers& b, float* e2) {
  envelope(g, 0, j0, s, sh, b.env[0]);
  envelope(g, 1, j0, s, sh, b.env[1]);
  if (g.filter_as_amp) {
    std::memcpy(e2, b.env[0], sizeof(float) * static_cast<size_t>(s * W));
    std::memcpy(g.env[2].last, g.env[0].last, sizeof g.env[2].last);
  } else {
    envelope(g, 2, j0, s, sh, e2);
  }
}

// The envelope buffers end as rendering one voice after another leaves them: holding the
// last sounding voice's envelopes, the filter's with the LFO applied.
template <class V>
inline void Lanes<V>::keep_envelopes(SynthEngine& e, const float* const* env, int lane, int32_t j0, int s) {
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

}  // namespace
