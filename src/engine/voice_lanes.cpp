// Whether a piece's voices fit the lanes.
#include "engine/voice_lanes.h"

#include <climits>
#include <cstdint>

#include "engine/synth_engine.h"

namespace {

// Offset of table t in store, when the whole table of len floats lies inside it.
bool offset_in(const float* store, int32_t store_len, const float* t, int32_t len) {
  if (store == nullptr || t == nullptr || len <= 0) return false;
  const auto base = reinterpret_cast<uintptr_t>(store);
  const auto at = reinterpret_cast<uintptr_t>(t);
  if (at < base || (at - base) % sizeof(float) != 0) return false;
  const uintptr_t off = (at - base) / sizeof(float);
  return off <= static_cast<uintptr_t>(store_len) && static_cast<uintptr_t>(len) <= static_cast<uintptr_t>(store_len) - off;
}

bool inside(float x, int32_t len) { return x >= 0.0f && x < static_cast<float>(len); }

bool voice_fits(const SynthEngine& e, const Voice& v, const Filter& f, const float* sub_store, int32_t n) {
  if (v.env == nullptr || v.env_last == nullptr || v.env_count != kEnvelopes) return false;
  if (v.count < 0 || v.count > INT32_MAX - n) return false;
  for (int k = 0; k < kEnvelopes; ++k)
    if (v.env[k].curve != e.curve.get() || v.env[k].curve_len != e.curve_len) return false;
  // A pumped filter calms its control, which only the per-voice path does.
  if (f.sets != 3 || f.ctrl != &e.env_buf[2] || f.pumped) return false;
  const int note = v.note & 0x7F;
  if (note != v.note) return false;
  const int32_t len = e.tbl_len[note];
  // Positions left outside their tables (a preparation changed the lengths) are folded by
  // the per-voice path first.
  if (!inside(v.phase, len) || !inside(v.sub_phase, len) || !inside(v.lfo_phase, e.tbl_len[kLfoNote])) return false;
  return offset_in(e.store_main.get(), e.store_len, e.tbl_main[note], len) &&
         offset_in(sub_store, e.store_len, e.sub_tbl[note], len);
}

}  // namespace

bool voices_fit_lanes(const SynthEngine& e, int32_t n) {
  if (e.curve == nullptr || e.curve_len <= 0 || e.curve_len > e.curve_cap) return false;
  const int32_t len33 = e.tbl_len[kLfoNote];
  // The modulation wave and the LFO are read two neighbours at a time, so a float must
  // follow each of their tables inside its store (note 33's table is never the last).
  if (len33 <= 0 || !offset_in(e.store_mod.get(), e.store_len, e.tbl_mod[kLfoNote], len33 + 1)) return false;
  const bool lfo_known =
      (e.lfo_tbl == e.tbl_lfo[kLfoNote] && offset_in(e.store_lfo.get(), e.store_len, e.lfo_tbl, len33 + 1)) ||
      (e.lfo_tbl == e.tbl_main[kLfoNote] && offset_in(e.store_main.get(), e.store_len, e.lfo_tbl, len33 + 1)) ||
      e.lfo_tbl == e.tbl_mod[kLfoNote];
  if (e.lfo_tbl == nullptr || !lfo_known) return false;
  const float* sub_store = e.sub_tbl == e.tbl_main  ? e.store_main.get()
                           : e.sub_tbl == e.tbl_mod ? e.store_mod.get()
                           : e.sub_tbl == e.tbl_lfo ? e.store_lfo.get()
                                                    : nullptr;
  for (int i = 0; i < kVoices; ++i)
    if (e.voice[i].state != VOICE_FREE && !voice_fits(e, e.voice[i], e.vflt[i], sub_store, n)) return false;
  return true;
}
