#include "engine/derived_set.h"

#include <cstring>
#include <utility>

#include "engine/engine_rate.h"
#include "engine/float_room.h"

namespace {

uint8_t store_of(const SynthEngine& e, float* const* tables) {
  if (tables == e.tbl_mod) return 1;
  if (tables == e.tbl_lfo) return 2;
  return 0;
}

uint8_t store_of_table(const SynthEngine& e, const float* t) {
  if (t != nullptr && t == e.tbl_main[kLfoNote]) return 0;
  if (t != nullptr && t == e.tbl_mod[kLfoNote]) return 1;
  return 2;
}

// A delay line made silent since the last fill (cleared in place or replaced, as its fresh
// count tells) travels with the set, as that silent line (or as none, when its allocation
// failed). The control side's engine never plays, so its line stays silent until the next.
bool fill_line(LineCargo& cargo, const float* buf, int32_t len, uint32_t fresh, uint32_t& seen, uint32_t& gen) {
  cargo.len = len;
  if (fresh != seen) {
    seen = fresh;
    ++gen;
  }
  cargo.gen = gen;
  if (cargo.filled == gen) return true;  // this set already carries the line of this generation
  if (buf == nullptr) {
    cargo.line.reset();
    cargo.cap = 0;
  } else {
    if (grow_floats(cargo.line, cargo.cap, len) == FloatRoom::failed) return false;
    std::memcpy(cargo.line.get(), buf, static_cast<size_t>(len) * sizeof(float));
  }
  cargo.filled = gen;
  return true;
}

// Audio side: the engine's line and the set's trade places when the set brings a newer one.
// The set leaves with the old line and its room (its contents no longer the silent one), to
// be freed or reused on the control side.
void take_line(LineCargo& cargo, std::unique_ptr<float[]>& line, int32_t& line_cap, uint32_t& taken) {
  if (cargo.gen == taken) return;
  taken = cargo.gen;
  line.swap(cargo.line);
  std::swap(line_cap, cargo.cap);
  cargo.filled = kNoGen;
}

void point_tables(SynthEngine& e, const DerivedSet& s) {
  float** arrays[3] = {e.tbl_main, e.tbl_mod, e.tbl_lfo};
  float* stores[3] = {e.store_main.get(), e.store_mod.get(), e.store_lfo.get()};
  for (int k = 0; k < 3; ++k)
    for (int n = 0; n < kNotes; ++n) arrays[k][n] = stores[k] != nullptr ? stores[k] + s.tbl_offset[n] : nullptr;
}

}  // namespace

bool derived_fill(DerivedSet& set, const SynthEngine& e, LineGens& gens) {
  set.patch = *e.patch;
  const float* stores[3] = {e.store_main.get(), e.store_mod.get(), e.store_lfo.get()};
  const int32_t len = e.store_len;
  if (len <= 0) return false;
  // Only a store rewritten since this set last held it is copied.
  for (int k = 0; k < 3; ++k) {
    if (stores[k] == nullptr) return false;
    if (set.store_gen[k] == e.store_gen[k] && set.store_cap[k] >= len && set.store[k] != nullptr) continue;
    set.store_gen[k] = kNoGen;
    set.store_inputs[k].valid = false;
    if (grow_floats(set.store[k], set.store_cap[k], len) == FloatRoom::failed) return false;
    std::memcpy(set.store[k].get(), stores[k], static_cast<size_t>(len) * sizeof(float));
    set.store_gen[k] = e.store_gen[k];
    set.store_inputs[k] = e.store_inputs[k];
  }
  set.store_len = len;
  for (int n = 0; n < kNotes; ++n) {
    set.tbl_len[n] = e.tbl_len[n];
    set.tbl_offset[n] = e.tbl_main[n] != nullptr ? static_cast<int32_t>(e.tbl_main[n] - e.store_main.get()) : 0;
    set.tbl_inc[n] = e.tbl_inc[n];
  }
  set.sub_store = store_of(e, e.sub_tbl);
  set.lfo_store = store_of_table(e, e.lfo_tbl);
  if (e.curve == nullptr) return false;
  if (set.curve_gen != e.curve_gen || set.curve_cap < e.curve_cap || set.curve == nullptr) {
    set.curve_gen = kNoGen;
    if (grow_floats(set.curve, set.curve_cap, e.curve_cap) == FloatRoom::failed) return false;
    std::memcpy(set.curve.get(), e.curve.get(), static_cast<size_t>(e.curve_cap) * sizeof(float));
    set.curve_gen = e.curve_gen;
  }
  set.curve_len = e.curve_len;
  set.rate = e.rate;
  set.host_rate = e.host_rate;
  set.main_lvl = e.main_lvl;
  set.sub_lvl = e.sub_lvl;
  set.sub_ratio = e.sub_ratio;
  set.mod_depth = e.mod_depth;
  set.lfo_step = e.lfo_step;
  set.lfo_to_amp = e.lfo_to_amp;
  set.lfo_to_pitch = e.lfo_to_pitch;
  set.lfo_to_flt = e.lfo_to_flt;
  set.lfo_swing = e.lfo_swing;
  set.hpf = filter_coefs(e.hpf);
  set.lpf = filter_coefs(e.lpf);
  for (int v = 0; v < kVoices; ++v) set.vflt[v] = filter_coefs(e.vflt[v]);
  set.chorus = static_cast<const ChorusSettings&>(e.chorus);
  set.echo = static_cast<const EchoSettings&>(e.echo);
  return fill_line(set.chorus_line, e.chorus.buf.get(), e.chorus.buf_len, e.chorus.fresh, gens.chorus_seen,
                   gens.chorus) &&
         fill_line(set.echo_line, e.echo.buf.get(), e.echo.len, e.echo.fresh, gens.echo_seen, gens.echo);
}

void derived_take(SynthEngine& e, Patch& playing, DerivedSet& s, LineGens& taken) {
  playing = s.patch;
  e.patch = &playing;
  // A rewritten store trades places with the engine's: the set leaves with the storage the
  // engine played until now (at least store_len floats, and that rewrite's contents).
  std::unique_ptr<float[]>* mine[3] = {&e.store_main, &e.store_mod, &e.store_lfo};
  for (int k = 0; k < 3; ++k) {
    if (s.store_gen[k] == e.store_gen[k]) continue;
    mine[k]->swap(s.store[k]);
    s.store_cap[k] = e.store_len;
    std::swap(s.store_gen[k], e.store_gen[k]);
    std::swap(s.store_inputs[k], e.store_inputs[k]);
  }
  e.store_len = s.store_len;
  for (int n = 0; n < kNotes; ++n) {
    e.tbl_len[n] = s.tbl_len[n];
    e.tbl_inc[n] = s.tbl_inc[n];
  }
  point_tables(e, s);
  float** arrays[3] = {e.tbl_main, e.tbl_mod, e.tbl_lfo};
  e.sub_tbl = arrays[s.sub_store];
  e.lfo_tbl = arrays[s.lfo_store][kLfoNote];
  if (s.curve_gen != e.curve_gen) {
    e.curve.swap(s.curve);
    std::swap(e.curve_cap, s.curve_cap);
    std::swap(e.curve_gen, s.curve_gen);
  }
  e.curve_len = s.curve_len;
  set_engine_rate(e, s.rate);  // a set of another rate also clears the filters' state
  e.host_rate = s.host_rate;
  e.main_lvl = s.main_lvl;
  e.sub_lvl = s.sub_lvl;
  e.sub_ratio = s.sub_ratio;
  e.mod_depth = s.mod_depth;
  e.lfo_step = s.lfo_step;
  e.lfo_to_amp = s.lfo_to_amp;
  e.lfo_to_pitch = s.lfo_to_pitch;
  e.lfo_to_flt = s.lfo_to_flt;
  e.lfo_swing = s.lfo_swing;
  filter_take_coefs(e.hpf, s.hpf);
  filter_take_coefs(e.lpf, s.lpf);
  for (int v = 0; v < kVoices; ++v) filter_take_coefs(e.vflt[v], s.vflt[v]);
  rate_voice_clocks(e);
  repoint_curves(e);

  Chorus& c = e.chorus;
  const bool chorus_new = s.chorus_line.gen != taken.chorus;
  take_line(s.chorus_line, c.buf, c.cap, taken.chorus);
  if (chorus_new) c.buf_len = c.buf != nullptr ? s.chorus_line.len : 0;
  static_cast<ChorusSettings&>(c) = s.chorus;
  if (c.phase >= 6.283185307179586 || !(c.phase >= 0.0f)) c.phase = 0.0f;
  if (c.pos >= c.span || c.pos < 0) c.pos = 0;

  Echo& x = e.echo;
  take_line(s.echo_line, x.buf, x.cap, taken.echo);
  static_cast<EchoSettings&>(x) = s.echo;
  if (x.pos >= x.len || x.pos < 0) x.pos = 0;
}

void line_gens_sync(LineGens& gens, const SynthEngine& e) {
  gens.chorus_seen = e.chorus.fresh;
  gens.echo_seen = e.echo.fresh;
}

bool derived_reserve(DerivedSet& set, const SynthEngine& e) {
  bool ok = true;
  for (int k = 0; k < 3; ++k) {
    if (set.store_cap[k] >= e.store_len && set.store[k] != nullptr) continue;
    set.store_gen[k] = kNoGen;
    set.store_inputs[k].valid = false;
    ok = grow_floats(set.store[k], set.store_cap[k], e.store_len) != FloatRoom::failed && ok;
  }
  if (set.curve_cap < e.curve_cap || set.curve == nullptr) {
    set.curve_gen = kNoGen;
    ok = grow_floats(set.curve, set.curve_cap, e.curve_cap) != FloatRoom::failed && ok;
  }
  // A line's contents count only for the generation it was filled for, which stays marked.
  LineCargo* lines[2] = {&set.chorus_line, &set.echo_line};
  const int32_t rooms[2] = {e.chorus.cap, e.echo.cap};
  for (int k = 0; k < 2; ++k) {
    if (lines[k]->cap >= rooms[k] && lines[k]->line != nullptr) continue;
    lines[k]->filled = kNoGen;
    ok = grow_floats(lines[k]->line, lines[k]->cap, rooms[k]) != FloatRoom::failed && ok;
  }
  return ok;
}

void derived_forget(DerivedSet& set) {
  for (uint32_t& g : set.store_gen) g = kNoGen;
  set.curve_gen = kNoGen;
  set.chorus_line.filled = set.echo_line.filled = kNoGen;
}
