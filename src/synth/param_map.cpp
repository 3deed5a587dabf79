// The 42 parameters: a host value v (0…1) onto one field of the current patch, and the field
// back onto v and a display text.
//
// Every value from a host is held to 0…1 first (NaN as 0), so each formula below works on
// the range it was made for and every float-to-integer conversion is in range. Readings of
// stepped fields are checked against the setting formula: hosts write back what they read,
// and where a reading lands a hair below its step the write-back would drop the field by
// one, so such a reading moves to the centre of its step instead.
#include "synth/param_map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "panel/panel_state.h"
#include "engine/synth_engine.h"
#include "patch/patch.h"
#include "patch/patch_live.h"
#include "engine/recompute.h"

namespace {

constexpr int kFirstLevelParam = 25;
constexpr int kFirstTimeParam = 30;
constexpr int kSustainTimeParam = 33;
constexpr char kStageLetters[] = "AHDSR";

// An integer for display from a float field that may hold anything.
int display_int(float x) {
  if (!(x > -2147483520.0f)) return x < 0.0f ? -2147483520 : 0;
  if (x > 2147483520.0f) return 2147483520;
  return static_cast<int>(x);
}

// Setting formulas shared by set_param and the reading checks.
int store_sub_mix(float v) { return static_cast<int>((v - 0.5f) * 200.0f); }
int store_centred(float v) { return static_cast<int>((v - 0.5f) * 200.9f); }
float store_flt_hp(float v) { return 10.0f - static_cast<float>(static_cast<int>(v * v * -1490.0f)); }
float store_flt_lp(float v) { return 1000.0f - static_cast<float>(static_cast<int>(v * v * -9000.0f)); }

float store_sub_tune(float v) {
  const float s = (v - 0.5f) + v - 0.5f;
  return s > 0.0f ? s * s * 100.0f : -(s * s * 100.0f);
}

// The envelope the envelope parameters address: env_edit while it points into the current
// patch, otherwise the selected envelope of the current patch.
int edited_index(const SynthEngine& e) {
  const EnvShape* env = e.panel.env_edit;
  for (int k = 0; k < kEnvelopes; ++k)
    if (env == &e.patch->env[k]) return k;
  return e.panel.env_selected < kEnvelopes ? e.panel.env_selected : 0;
}

void write_level_readout(SynthEngine& e, int stage, int8_t level) {
  std::snprintf(e.panel.level_readout, kReadoutLen, "Level:%c=%+04d", kStageLetters[stage], level);
  e.panel.panel_slots[kPanelLevelReadout].dirty = 1;
}

void write_time_readout(SynthEngine& e, int stage, int32_t time) {
  std::snprintf(e.panel.time_readout, kReadoutLen, "Time:%c=%+06d", kStageLetters[stage], static_cast<int>(time));
  e.panel.panel_slots[kPanelTimeReadout].dirty = 1;
}

void mark_wave_view(SynthEngine& e) { e.panel.panel_slots[kPanelWaveView].dirty = 1; }

void set_envelope(SynthEngine& e, int index, float v) {
  const int k = edited_index(e);
  EnvShape& env = e.patch->env[k];
  if (index < kFirstTimeParam) {
    const int stage = index - kFirstLevelParam;
    env.lx[2 + stage] = static_cast<int8_t>(k == 1 ? store_centred(v) : static_cast<int>(v * 100.9f));
    write_level_readout(e, stage, env.lx[2 + stage]);
    return;
  }
  const int stage = index - kFirstTimeParam;
  const float top = index == kSustainTimeParam ? 10000.9f : 1000.9f;
  env.tx[stage] = static_cast<int32_t>(v * v * top);
  write_time_readout(e, stage, env.tx[stage]);
}

// Applies the row of parameter index (0…41, not an envelope's) to record p and returns
// its flags.
int32_t apply_record(Patch& p, int index, float v) {
  switch (index) {
    case 0: p.form.type = static_cast<int8_t>(v * 10.0f); return UPD_FORM;
    case 1: p.anti = static_cast<int8_t>(v * 100.9f); return UPD_FORM;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8:
      p.form.prm[index - 2] = v * v * 20.0f;
      return UPD_FORM;
    case 9: p.sub_mix = static_cast<int8_t>(store_sub_mix(v)); return UPD_SUB;
    case 10: p.sub_tune = store_sub_tune(v); return UPD_SUB;
    case 11: p.mod_amp = static_cast<int8_t>(v * 100.9f); return UPD_SUB;
    case 12: p.mod_time = static_cast<int8_t>(v * 19.9f + 1.0f); return UPD_MOD;
    case 13: p.mod_x = v * v * 10.0f; return UPD_MOD;
    case 14: p.mod_y = v * 5.9f; return UPD_MOD;
    case 15: p.lfo_form = static_cast<int8_t>(v * 10.0f); return UPD_LFO_FORM;
    case 16: p.lfo_freq = v * v * 20.0f; return UPD_LFO;
    case 17: p.lfo_amp = static_cast<int8_t>(store_centred(v)); return UPD_LFO;
    case 18: p.lfo_mod = static_cast<int8_t>(store_centred(v)); return UPD_LFO;
    case 19: p.lfo_pch = static_cast<int8_t>(store_centred(v)); return UPD_LFO;
    case 20: p.lfo_lpf = static_cast<int8_t>(store_centred(v)); return UPD_LFO;
    case 21: p.flt_hp = store_flt_hp(v); return UPD_FLT;
    case 22: p.flt_lp = store_flt_lp(v); return UPD_FLT;
    case 23: p.reso = static_cast<uint8_t>(v * v * 255.9f); return UPD_RESO;
    case 24: p.env_key = static_cast<int8_t>(store_centred(v)); return 0;
    case 35: p.chr_freq = v * 19.9f + 0.1f; return UPD_CHR;
    case 36: p.chr_depth = v * v; return UPD_CHR;
    case 37: p.echo_level = v; return UPD_ECHO;
    case 38: p.echo_time = v * v * 300.0f; return UPD_ECHO;
    case 39: p.gain = static_cast<uint8_t>(v * 200.9f); return UPD_SUB;
    case 40: p.env_vel = static_cast<int8_t>(store_centred(v)); return 0;
    case 41: p.oversampling = static_cast<int8_t>(v * 10.0f); return UPD_ALL;
    default: return 0;
  }
}

bool envelope_param(int index) { return index >= kFirstLevelParam && index < kFirstLevelParam + 10; }

// Applies the row of parameter index (0…41) to the current patch and returns its flags.
int32_t apply(SynthEngine& e, int index, float v) {
  if (envelope_param(index)) {
    set_envelope(e, index, v);  // 25 … 34
    return 0;
  }
  return apply_record(*e.patch, index, v);
}

// sub_mix: the stated reading k × 0.005 + 0.5 sits on the edge of its step, and for 70 of
// the 201 values the float product falls just short of it.
float read_sub_mix(int k) {
  const float stated = k * 0.005f + 0.5f;
  if (store_sub_mix(stated) == k) return stated;
  const float half = k > 0 ? 0.5f : -0.5f;
  return hold_unit(0.5f + (k + half) / 200.0f);
}

// flt_hp and flt_lp set through their parameters are whole numbers of Hz; the square root
// of the stated reading squares back a hair below them for about one value in six.
float read_corner(float hz, float base, float span, float stated, float (*store)(float)) {
  if (store(hold_unit(stated)) == hz) return stated;
  const float steps = hz - base;
  if (!(steps >= 0.0f && steps <= span) || steps != std::trunc(steps)) return stated;
  return hold_unit(std::sqrt((steps + 0.5f) / span));
}

float read_level(int level, bool pitch) { return pitch ? level * 0.005f + 0.5f : level * 0.01f; }

float read_time(int32_t time, bool sustain) {
  return std::sqrt(static_cast<float>(time) * (sustain ? 0.0001f : 0.001f));
}

void text_of_name(char* text, const char* name) { std::snprintf(text, kParamTextLen, "%s", name ? name : ""); }

float read_envelope(const SynthEngine& e, int index, char* text) {
  const int k = edited_index(e);
  const EnvShape& env = e.patch->env[k];
  if (index < kFirstTimeParam) {
    const int level = env.lx[2 + index - kFirstLevelParam];
    std::snprintf(text, kParamTextLen, "%d", level);
    return read_level(level, k == 1);
  }
  const int32_t time = env.tx[index - kFirstTimeParam];
  std::snprintf(text, kParamTextLen, "%d", static_cast<int>(time));
  return read_time(time, index == kSustainTimeParam);
}

// Reads parameter index (0…41): its display text into text and its value as the formulas
// give it (not yet held to 0…1).
float read(const SynthEngine& e, int index, char* text) {
  const Patch& p = *e.patch;
  const auto show_int = [text](int x) { std::snprintf(text, kParamTextLen, "%d", x); };
  const auto show_float = [text](const char* format, float x) {
    std::snprintf(text, kParamTextLen, format, static_cast<double>(x));
  };
  const auto show_signed = [text](int x) { std::snprintf(text, kParamTextLen, "%+04d", x); };
  const auto show_centred = [&show_signed](int x) {
    show_signed(x);
    return x * 0.005f + 0.5f;
  };
  switch (index) {
    case 0: show_int(p.form.type); return p.form.type * 0.1f;
    case 1: show_int(p.anti); return p.anti * 0.01f;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
      const float prm = p.form.prm[index - 2];
      show_float("%2.2f", prm);
      return std::sqrt(prm * 0.05f);
    }
    // 9, 10, 11, 16, 17, 19 and 20 may be moving under MIDI controllers on the audio
    // thread: each is loaded once, so its text and value agree.
    case 9: {
      const int8_t mix = live_load(p.sub_mix);
      std::snprintf(text, kParamTextLen, "%c%03d", mix <= 0 ? 'L' : 'M', std::abs(static_cast<int>(mix)));
      return read_sub_mix(mix);
    }
    case 10: {
      const float tune = live_load(p.sub_tune);
      show_float("%03.1f", tune);
      const float x = tune * 0.01f;
      const float r = x > 0.0f ? std::sqrt(x) : -std::sqrt(-x);
      return (r + 1.0f) * 0.5f;
    }
    case 11: {
      const int8_t amp = live_load(p.mod_amp);
      show_int(amp);
      return amp * 0.01f;
    }
    case 12: show_int(p.mod_time); return (p.mod_time - 1) * 0.05263158f;
    case 13: show_float("%2.2f", p.mod_x); return std::sqrt(p.mod_x * 0.1f);
    case 14: show_float("%2.2f", p.mod_y); return p.mod_y / 5.9f;  // the inverse of v × 5.9
    case 15: text_of_name(text, lfo_form_name(p.lfo_form)); return p.lfo_form * 0.1f;
    case 16: {
      const float freq = live_load(p.lfo_freq);
      show_float("%2.2f", freq);
      return std::sqrt(freq * 0.05f);
    }
    case 17: return show_centred(live_load(p.lfo_amp));
    case 18: show_signed(p.lfo_mod); return p.lfo_mod * 0.005f + 0.5f;
    case 19: return show_centred(live_load(p.lfo_pch));
    case 20: return show_centred(live_load(p.lfo_lpf));
    case 21:
      show_int(display_int(p.flt_hp));
      return read_corner(p.flt_hp, 10.0f, 1490.0f, std::sqrt((p.flt_hp - 10.0f) * 0.00067114097f), store_flt_hp);
    case 22:
      show_int(display_int(p.flt_lp));
      return read_corner(p.flt_lp, 1000.0f, 9000.0f, std::sqrt((p.flt_lp - 1000.0f) * 0.00011111111f), store_flt_lp);
    case 23: show_int(p.reso); return std::sqrt(p.reso * 0.003921569f);
    case 24: show_int(p.env_key); return p.env_key * 0.005f + 0.5f;
    case 35: show_float("%2.2f", p.chr_freq); return (p.chr_freq - 0.1f) * 0.050251257f;
    case 36: show_float("%1.2f", p.chr_depth); return std::sqrt(p.chr_depth);
    case 37: show_float("%3.1f", p.echo_level * 100.0f); return p.echo_level;
    case 38: show_float("%3.1f", p.echo_time); return std::sqrt(p.echo_time * 0.0033333334f);
    case 39: show_int(p.gain); return p.gain * 0.005f;
    case 40: show_int(p.env_vel); return p.env_vel * 0.005f + 0.5f;
    case 41: text_of_name(text, oversampling_name(p.oversampling)); return p.oversampling * 0.1f;
    default: return read_envelope(e, index, text);  // 25 … 34
  }
}

void mark_panel(SynthEngine& e, int32_t index) {
  if (index == 0) show_form_type(e.panel, e.patch->form.type);
  if (index <= 8) mark_wave_view(e);
}

}  // namespace

void set_param(SynthEngine& e, int32_t index, float v) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kParamCount)) return;
  v = hold_unit(v);
  const int32_t flags = apply(e, index, v);
  if (flags != 0) recompute(e, flags);
  mark_panel(e, index);
}

// Change propagation writes no panel entry that mark_panel writes, so the two may come in
// either order.
int32_t set_param_fields(SynthEngine& e, int32_t index, float v) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kParamCount)) return 0;
  const int32_t flags = apply(e, index, hold_unit(v));
  mark_panel(e, index);
  return flags;
}

float get_param(const SynthEngine& e, int32_t index, char* text) {
  text[0] = 0;
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kParamCount)) return 0.0f;
  // Fields that arrive from outside may lie beyond their ranges; the host is given 0…1.
  return hold_unit(read(e, index, text));
}
