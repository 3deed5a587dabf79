// Change propagation. Each flag rebuilds exactly its part of the derived state; -1 first
// runs the rate-dependent block (rate, increments, voice clocks, curve) and then every flag.
//
// Patch values can arrive from a host chunk or a file with any bytes, so every derived
// value is computed from the field held to its range in the patch record (NaN takes the
// range's neutral end); the record itself keeps its bytes. That keeps delay lines bounded,
// increments finite and the output free of NaN.
//
// MIDI controllers raise only UPD_SUB and UPD_LFO on the audio thread: those two steps
// store floats and one pointer and never allocate.
#include "engine/recompute.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/engine_rate.h"
#include "engine/float_room.h"
#include "engine/synth_engine.h"
#include "patch/patch_live.h"
#include "tone/filter_design.h"
#include "tone/filter_guard.h"
#include "tone/wave_builder.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

float held(float v, float lo, float hi, float if_nan) {
  if (v != v) return if_nan;
  return v < lo ? lo : (v > hi ? hi : v);
}

void rate_block(SynthEngine& e) {
  const int32_t os = patch_os(*e.patch);
  const float fs = e.host_rate;
  set_engine_rate(e, static_cast<float>(os) * fs);
  rate_increments(e, fs, os);
  rate_voice_clocks(e);
  const int32_t len = static_cast<int32_t>(e.rate * 0.05);
  if (len > e.curve_cap) {
    // A rate beyond the room the preparation made (never for the rate modes of its host
    // rate): the curve needs a larger array.
    replace_floats(e.curve, len);
    e.curve_cap = e.curve != nullptr ? len : 0;
  }
  e.curve_len = e.curve != nullptr ? len : 0;
  fill_curve(e.curve.get(), e.curve_len);
  ++e.curve_gen;
  repoint_curves(e);
  const int sel = e.panel.env_selected < 3 ? e.panel.env_selected : 0;
  e.panel.env_edit = &e.patch->env[sel];
}

bool rate_block_runs(const SynthEngine& e) { return e.curve != nullptr && e.host_rate > 0.0f; }

bool can_build(const SynthEngine& e, const float* dest) {
  return e.store_work != nullptr && dest != nullptr && e.store_len > 0;
}

constexpr int8_t kModeScc = 3;

Form sine_form(int8_t num, float x, float y) {
  Form f{};
  f.type = FORM_SIN;
  f.num = num;
  f.vol = 1.0f;
  f.prm[0] = x;
  f.prm[1] = y;
  return f;
}

Form rect_form(float p0, float p1, float p2, float p5) {
  Form f{};
  f.type = FORM_RECT;
  f.num = 1;
  f.vol = 1.0f;
  f.prm[0] = p0;
  f.prm[1] = p1;
  f.prm[2] = p2;
  f.prm[5] = p5;
  return f;
}

// The form store k (main, mod, lfo) is built from for record p; false when p builds nothing
// into it (LFO forms beyond 3 read the other stores).
bool store_form(const Patch& p, int k, Form& f) {
  static constexpr float kRect[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}};
  if (k == 0) {
    f = p.form;
    return true;
  }
  if (k == 1) {
    f = sine_form(p.mod_time, held(p.mod_x, 0.0f, 10.0f, 0.0f), held(p.mod_y, 0.0f, 5.9f, 0.0f));
    return true;
  }
  const int form = p.lfo_form;
  if (form < 0 || form > 3) return false;
  f = form == 0 ? sine_form(1, 1.0f, 0.0f) : rect_form(kRect[form][0], kRect[form][1], kRect[form][2], kRect[form][3]);
  return true;
}

bool same_inputs(const WaveInputs& w, const Form& form, int8_t anti, bool scc) {
  // Bytes, not values: NaN fields and signed zeros count as the bits they are.
  return w.valid && w.anti == anti && w.scc == scc && std::memcmp(&w.form, &form, sizeof form) == 0;
}

// One wave set from form into dest, through the engine's work store and table layout. The
// build depends only on the form, the taper, the mode and the layout, so a store that was
// last built from the same inputs already holds the result and keeps it (its rewrite
// count too, so nothing is copied to the audio side either).
void build_wave_set(SynthEngine& e, const Form& form, float* dest) {
  if (e.patch == nullptr) return;
  const int8_t anti = e.patch->anti;
  const bool scc = e.patch->oversampling == kModeScc;
  const float* stores[3] = {e.store_main.get(), e.store_mod.get(), e.store_lfo.get()};
  for (int k = 0; k < 3; ++k) {
    if (dest != stores[k]) continue;
    if (same_inputs(e.store_inputs[k], form, anti, scc)) return;
    ++e.store_gen[k];
    e.store_inputs[k] = WaveInputs{form, anti, scc, true};
  }
  const WaveStore w{e.store_work.get(), e.store_len, e.tbl_work, e.tbl_len, simd_path_best(), &e.tapers};
  build_wave_set(w, form, anti, scc, dest);
}

void form_step(SynthEngine& e) {
  if (can_build(e, e.store_main.get())) build_wave_set(e, e.patch->form, e.store_main.get());
  e.panel.panel_slots[kPanelWaveView].dirty = 1;
}

void mod_step(SynthEngine& e) {
  Form f;
  store_form(*e.patch, 1, f);
  if (can_build(e, e.store_mod.get())) build_wave_set(e, f, e.store_mod.get());
}

void filter_step(SynthEngine& e) {
  const Patch& p = *e.patch;
  // A high-pass at or above half the rate would be unstable, so its corner keeps to the
  // record's range. The low-pass design already limits its corner to 0.49 × rate, so only
  // a value that is not a number needs replacing.
  e.hpf.freq = held(p.flt_hp, 10.0f, 1500.0f, 10.0f);
  e.lpf.freq = p.flt_lp == p.flt_lp ? p.flt_lp : 1000.0f;
  design_filter(e.hpf, e.rate, 0);
  design_filter(e.lpf, e.rate, 0);
}

void chorus_step(SynthEngine& e) {
  const Patch& p = *e.patch;
  e.chorus.rate_hz = held(p.chr_freq, 0.1f, 20.0f, 0.1f);
  const float d = held(std::abs(p.chr_depth), 0.0f, 1.0f, 0.0f);
  e.chorus.depth = d;
  e.chorus.wet = d * 0.5f;
  e.chorus.feedback = d * 0.5f;
  setup_chorus(e.chorus, e.rate);
}

void mode_step(SynthEngine& e) {
  Control& c = e.panel.control_slots[kSlotOversampling];
  c.text = oversampling_name(e.patch->oversampling);
  c.dirty = 1;
}

void lfo_form_step(SynthEngine& e) {
  const int form = e.patch->lfo_form;
  Form f;
  if (store_form(*e.patch, 2, f)) {
    if (can_build(e, e.store_lfo.get())) build_wave_set(e, f, e.store_lfo.get());
    e.lfo_tbl = e.tbl_lfo[kLfoNote];
  } else if (form == 4) {
    e.lfo_tbl = e.tbl_main[kLfoNote];
  } else if (form == 5) {
    e.lfo_tbl = e.tbl_mod[kLfoNote];
  }
  if (e.lfo_tbl == nullptr) e.lfo_tbl = e.tbl_lfo[kLfoNote];
  if (live_load(e.patch->sub_mix) < 0) e.sub_tbl = e.tbl_lfo;
  Control& c = e.panel.control_slots[kSlotLfoForm];
  c.text = lfo_form_name(form);
  c.dirty = 1;
}

void sub_step(SynthEngine& e) {
  const Patch& p = *e.patch;
  e.mod_depth = static_cast<float>(live_load(p.mod_amp)) * 0.01f;
  const float tune = held(live_load(p.sub_tune), -100.0f, 100.0f, 0.0f);
  const int8_t mix = live_load(p.sub_mix);
  float b;
  if (mix == 0) {
    e.sub_tbl = e.tbl_main;
    b = 0.5f;
  } else if (tune > 0.0f) {
    e.sub_tbl = e.tbl_mod;
    b = static_cast<float>(mix) * 0.01f;
  } else {
    e.sub_tbl = e.tbl_lfo;
    b = static_cast<float>(std::abs(mix)) * 0.01f;
  }
  const float g = static_cast<float>(p.gain) * 0.01f;
  e.main_lvl = g * (1.0f - b);
  e.sub_lvl = g * b;
  e.sub_ratio = tune > 0.0f ? 1.0f + tune * 0.01f : 1.0f + tune * 0.005f;
}

void lfo_step(SynthEngine& e) {
  const Patch& p = *e.patch;
  const float freq = held(live_load(p.lfo_freq), 0.0f, 20.0f, 0.0f);
  e.lfo_step = freq != 0.0f && e.rate > 0.0f ? static_cast<float>(e.tbl_len[kLfoNote]) * freq / e.rate : 0.0f;
  const float w = held(e.mod_wheel, 0.0f, 1.0f, 0.0f);
  e.lfo_to_amp = lfo_depth(live_load(p.lfo_amp), 0.01f, w);
  e.lfo_to_pitch = lfo_depth(live_load(p.lfo_pch), 0.001f, w);
  e.lfo_to_flt = lfo_depth(live_load(p.lfo_lpf), 0.01f, w);
}

// A silent delay line of n floats in buf, which has room for cap. The room the preparation
// made holds every line of its host rate's modes, so the line is cleared in place and
// nothing is allocated; a rate beyond that room (an engine never prepared for its host
// rate) gets a line of its own. False when that allocation failed: no line at all.
bool silent_line(std::unique_ptr<float[]>& buf, int32_t& cap, int32_t n) {
  if (grow_floats(buf, cap, n) == FloatRoom::kept) std::fill_n(buf.get(), n, 0.0f);
  return buf != nullptr;
}

constexpr float kEchoLongestMs = 300.0f;

// Floats of the echo's line for a time already held to its range; grows with the time, so
// the longest time gives the most any setting can need at that rate.
int32_t echo_len(float time_ms, float rate) {
  const double samples = time_ms * rate * 0.001;
  return samples > 2.0 ? static_cast<int32_t>(samples) : 2;  // bounded: 300 ms at the top rate
}

void echo_step(SynthEngine& e) {
  const Patch& p = *e.patch;
  Echo& x = e.echo;
  x.time_ms = held(p.echo_time, 0.0f, kEchoLongestMs, 0.0f);
  x.level = held(p.echo_level, 0.0f, 1.0f, 0.0f);
  x.feedback = x.level * 0.5f;
  const int32_t len = echo_len(x.time_ms, e.rate);
  x.len = len;
  // Every echo change starts a silent line.
  silent_line(x.buf, x.cap, len);
  ++x.fresh;
  if (x.pos >= x.len || x.pos < 0) x.pos = 0;
}

void reso_step(SynthEngine& e) {
  const float q = static_cast<float>(e.patch->reso) * 0.07f;
  // Every voice filter is designed from the same corners and q, and the design (sets and
  // guard) depends on nothing else, so it is made once and copied to the filters of the
  // same type and number of sets.
  const Filter* designed = nullptr;
  for (Filter& f : e.vflt) {
    if (designed != nullptr && f.type == designed->type && f.sets == designed->sets) {
      filter_take_coefs(f, filter_coefs(*designed));
      continue;
    }
    f.freq = 1000.0f;
    f.q = q;
    design_filter(f, e.rate, 0);
    f.freq = 10000.0f;
    design_filter(f, e.rate, 1);
    f.freq = 20000.0f;
    design_filter(f, e.rate, 2);
    filter_guard_design(f, e.rate);
    designed = &f;
  }
}

}  // namespace

float lfo_depth(int8_t v, float k, float w) {
  if (v == 0) return -100.0f * k * w;
  const int32_t a = std::abs(static_cast<int32_t>(v));
  const int32_t c = 3 * a < 100 ? 3 * a : 100;
  return (static_cast<float>(c - a) * w / static_cast<float>(a) + 1.0f) * static_cast<float>(v) * k;
}

void setup_chorus(Chorus& c, float rate) {
  if (!(rate > 0.0f) || !(c.base > 0.0f) || !(c.depth > 0.0f)) {
    c.sized_rate = 0.0f;
    return;
  }
  float total = c.base + c.depth;
  if (!(total <= 10.0f)) total = 10.0f;
  c.feedback = held(c.feedback, -1.0f, 1.0f, 0.0f);
  if (rate != c.sized_rate || c.buf == nullptr || c.buf_len == 0) {
    const int32_t n = static_cast<int32_t>(rate * 0.020000001);
    if (n != 0) {
      // A silent line of the rate's length.
      c.buf_len = silent_line(c.buf, c.cap, n) ? n : 0;
      ++c.fresh;
    }
    c.sized_rate = rate;
  }
  c.offset = static_cast<int32_t>(rate * c.base * 0.002);
  c.span = static_cast<int32_t>(total * rate * 0.002);
  // The line always holds the largest span; rounding must not let the span pass its end.
  if (c.span > c.buf_len) c.span = c.buf_len;
  const float hz = held(c.rate_hz, -20.0f, 20.0f, 0.0f);
  c.phase_step = static_cast<float>(hz * kTwoPi / rate);
  if (c.phase >= kTwoPi || !(c.phase >= 0.0f)) c.phase = 0.0f;
  if (c.pos >= c.span || c.pos < 0) c.pos = 0;
}

void reserve_delay_lines(Chorus& c, Echo& x, float host_rate) {
  const float top = 2.0f * host_rate;  // the engine rate of "x2"
  const int32_t chorus_room = static_cast<int32_t>(top * 0.020000001);
  if (chorus_room > c.cap || c.buf == nullptr) {
    // The chorus line keeps what it holds: a preparation for the rate it was sized for
    // keeps it sounding, as it always has.
    std::unique_ptr<float[]> room;
    if (replace_floats(room, chorus_room)) {
      if (c.buf != nullptr) std::copy_n(c.buf.get(), c.buf_len, room.get());
      c.buf = std::move(room);
      c.cap = chorus_room;
    }
  }
  const int32_t echo_room = echo_len(kEchoLongestMs, top);
  if (echo_room > x.cap || x.buf == nullptr) {
    replace_floats(x.buf, echo_room);
    x.cap = x.buf != nullptr ? echo_room : 0;
    ++x.fresh;
  }
}

void point_env_edit(SynthEngine& e) {
  if (e.patch == nullptr || !rate_block_runs(e)) return;
  const int sel = e.panel.env_selected < 3 ? e.panel.env_selected : 0;
  e.panel.env_edit = &e.patch->env[sel];
}

void recompute(SynthEngine& e, int32_t flags) {
  if (e.patch == nullptr) return;
  if (flags == UPD_ALL && rate_block_runs(e)) rate_block(e);
  if (flags & UPD_FORM) form_step(e);
  if (flags & UPD_MOD) mod_step(e);
  if (flags & UPD_FLT) filter_step(e);
  if (flags & UPD_CHR) chorus_step(e);
  if (flags & UPD_MODE) mode_step(e);
  if (flags & UPD_LFO_FORM) lfo_form_step(e);
  if (flags & UPD_SUB) sub_step(e);
  if (flags & UPD_LFO) lfo_step(e);
  if (flags & UPD_ECHO) echo_step(e);
  if (flags & UPD_RESO) reso_step(e);
  // The LFO's table is the main or the modulation wave for "Main" and "Mod.".
  if (flags & (UPD_FORM | UPD_MOD | UPD_LFO_FORM)) e.lfo_swing = wave_swing(e.lfo_tbl, e.tbl_len[kLfoNote]);
}
