// First half of render: the volume and pitch-bend glides, then every sounding voice into
// the mono mix: three envelopes, main and sub oscillators reading per-note tables with
// phase modulation, the LFO on amplitude, pitch and filter, and the voice's swept
// low-pass. The output chain follows (output_chain.cpp). Audio thread: no allocation, no
// lock, no transcendental function per sample.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/synth_engine.h"
#include "engine/table_read.h"
#include "engine/voice_lanes.h"
#include "tone/filter_guard.h"

namespace {

constexpr float kInv127 = 0.007874016f;

void run_glide(Ramp& r) {
  if (r.step != 0.0f) r.value += r.step;
  if ((r.step > 0.0f && r.value >= r.target) || (r.step < 0.0f && r.value <= r.target)) {
    r.value = r.target;
    r.step = 0.0f;
  }
}

void run_glides(SynthEngine& e, int32_t n) {
  // A glide at rest stays where it is: the common case needs no step per sample.
  if (e.vol.step == 0.0f && e.bend.step == 0.0f) {
    for (int32_t i = 0; i < n; ++i) e.vol_buf[i] = e.vol.value;
    for (int32_t i = 0; i < n; ++i) e.bend_buf[i] = e.bend.value;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    run_glide(e.vol);
    run_glide(e.bend);
    e.vol_buf[i] = e.vol.value;
    e.bend_buf[i] = e.bend.value;
  }
}

// Shapes a stage's progress p with the raised-cosine curve. p is held to [0, 1] first,
// which changes nothing for the progress of a real stage and keeps the index in the curve.
inline float shaped(const EnvState& s, float p) {
  const int32_t c = s.curve_len;
  if (c == 0 || s.curve == nullptr) return p;
  p = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
  const float q = p * static_cast<float>(c);
  const int32_t i = static_cast<int32_t>(q);
  if (i + 1 >= c) return 1.0f;
  return s.curve[i] + (s.curve[i + 1] - s.curve[i]) * (q - static_cast<float>(i));
}

float held_level(const EnvState& s, float el) {
  int stage = -1;
  for (int k = 3; k >= 0; --k)
    if (el > static_cast<float>(s.t_end[k])) {
      stage = k;
      break;
    }
  float from, to, p;
  switch (stage) {
    case -1:
      from = s.level[0], to = s.level[1], p = el * s.inv_len[0];
      break;
    case 0:
      from = s.level[1], to = s.level[1], p = 0.0f;
      break;
    case 1:
      from = s.level[1], to = s.level[2], p = (el - static_cast<float>(s.t_end[1])) * s.inv_len[2];
      break;
    case 2:
      from = s.level[2], to = s.level[3], p = (el - static_cast<float>(s.t_end[2])) * s.inv_len[3];
      break;
    default:
      from = s.level[3], to = s.level[3], p = 0.0f;
      break;
  }
  return (to - from) * shaped(s, p) + from;
}

}  // namespace

void env_run(SynthEngine& e, Voice& v, int32_t n) {
  for (int k = 0; k < v.env_count; ++k) {
    const EnvState& s = v.env[k];
    float* out = e.env_buf[k].get();
    // Elapsed time only grows within a block, so an envelope already in its sustain (held)
    // or past its release (released) at the first sample stays there: the same values as
    // the per-sample path, without the stage search.
    const float el0 = static_cast<float>(v.count) * v.us_per_smp * s.time_scale;
    if (v.state == VOICE_HELD && el0 > static_cast<float>(s.t_end[3])) {
      for (int32_t j = 0; j < n; ++j) out[j] = s.level[3];
      v.env_last[k] = s.level[3];
      continue;
    }
    if (v.state != VOICE_HELD && !(el0 < static_cast<float>(s.t_rel) && s.t_rel != 0)) {
      for (int32_t j = 0; j < n; ++j) out[j] = 0.0f;
      continue;
    }
    for (int32_t j = 0; j < n; ++j) {
      const float el = static_cast<float>(static_cast<int64_t>(v.count) + j) * v.us_per_smp * s.time_scale;
      if (v.state == VOICE_HELD) {
        out[j] = held_level(s, el);
        v.env_last[k] = out[j];
      } else if (el < static_cast<float>(s.t_rel) && s.t_rel != 0) {
        out[j] = (s.level[4] - v.env_last[k]) * el * s.inv_len[4] + v.env_last[k];
      } else {
        out[j] = 0.0f;
      }
    }
  }
}

namespace {

void render_voice(SynthEngine& e, int vi, int32_t n) {
  Voice& v = e.voice[vi];
  env_run(e, v, n);
  const int note = v.note;
  const int32_t len = e.tbl_len[note];
  const int32_t len33 = e.tbl_len[kLfoNote];
  const float* main = e.tbl_main[note];
  const float* sub = e.sub_tbl[note];
  const float* mod = e.tbl_mod[kLfoNote];
  const float* lfo = e.lfo_tbl;
  const float inc = e.tbl_inc[note];
  const float vel = static_cast<float>(v.vel);
  const float main_gain = e.main_lvl * kInv127;
  const float* env0 = e.env_buf[0].get();
  const float* env1 = e.env_buf[1].get();
  float* env2 = e.env_buf[2].get();
  float* work = e.work.get();
  for (int32_t j = 0; j < n; ++j) {
    const float t = read(lfo, v.lfo_phase, len33, len33);
    const float a = t + 1.0f;
    const float g = a * e.lfo_to_amp + 1.0f;
    const float m = read(mod, v.phase, len33, len33);
    const float u = (m * e.mod_depth * env2[j] + 1.0f) * v.phase;
    work[j] = read(main, u, len, len) * env0[j] * (g * e.vol_buf[j] * vel * main_gain);
    const float ms = read(mod, v.sub_phase, len, len33);
    const float w = (ms * e.mod_depth * env2[j] + 1.0f) * v.sub_phase;
    work[j] += read(sub, w, len, len) * env0[j] * (e.sub_lvl * e.vol_buf[j] * g * e.sub_lvl);
    env2[j] = env2[j] * (a * e.lfo_to_flt + 1.0f);
    const float p = t * e.lfo_to_pitch + 1.0f;
    const float r = inc * e.bend_buf[j] * p * (env1[j] + 1.0f);
    v.phase = wrap_stored(v.phase + r, len);
    v.lfo_phase = wrap_stored(v.lfo_phase + e.lfo_step, len33);
    v.sub_phase = wrap_stored(v.sub_phase + r * e.sub_ratio, len);
    if (v.state == VOICE_RELEASED && env0[j] == 0.0f) {
      v.state = VOICE_FREE;
      v.note = 0;
      v.count = 0;
    }
  }
  // The count saturates instead of overflowing after hours of one held note.
  v.count = v.count <= INT32_MAX - n ? v.count + n : INT32_MAX;
  Filter& f = e.vflt[vi];
  filter_run(f, work, n);
  filter_guard_piece(f, f.run_in, f.run_out, lfo_sweeps_filters(e), n);
  // A filter state that is no longer a number would silence the voice for ever.
  if (!std::isfinite(f.y1) || !std::isfinite(f.y2)) f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
  for (int32_t j = 0; j < n; ++j) e.mix[j] += work[j];
}

// Every voice shares the sweep and the resonance: once one voice filter pumps, the others
// are calmed with it rather than one piece after another.
void calm_if_pumping(SynthEngine& e) {
  bool tripped = false;
  for (Filter& f : e.vflt) {
    tripped |= f.tripped;
    f.tripped = false;
  }
  if (!tripped) return;
  for (int v = 0; v < kVoices; ++v)
    if (e.voice[v].state != VOICE_FREE) filter_guard_calm(e.vflt[v]);
}

void silence(float** outputs, int32_t frames) {
  for (int c = 0; c < 2; ++c)
    if (outputs[c] != nullptr)
      for (int32_t j = 0; j < frames; ++j) outputs[c][j] = 0.0f;
}

void render_piece(SynthEngine& e, float** outputs, int32_t frames, int32_t os) {
  const int32_t n = frames * os;
  run_glides(e, n);
  for (int32_t j = 0; j < n; ++j) e.mix[j] = 0.0f;
  int sounding = 0;
  for (const Voice& v : e.voice) sounding += v.state != VOICE_FREE;
  // A single voice plays fastest alone; four voices or fewer fill an SSE2 vector, where an
  // AVX2 vector would be half empty or more.
  const bool lanes = e.voice_path != SimdPath::scalar && sounding > 1 && voices_fit_lanes(e, n);
  if (lanes && e.voice_path == SimdPath::avx2 && sounding > kLanesSse2) {
    render_voices_avx2(e, n);
  } else if (lanes) {
    render_voices_sse2(e, n);
  } else {
    for (int v = 0; v < kVoices; ++v)
      if (e.voice[v].state != VOICE_FREE) render_voice(e, v, n);
  }
  calm_if_pumping(e);
  output_chain(e, outputs, n, os);
}

}  // namespace

bool lfo_sweeps_filters(const SynthEngine& e) {
  // The LFO moves the blend by up to twice its depth (three sets, the envelope at 1).
  return blend_swept_fast(e.lfo_swing, 2.0f * e.lfo_to_flt, e.lfo_step);
}

int32_t render(SynthEngine& e, float** inputs, float** outputs, int32_t frames) {
  (void)inputs;
  if (outputs == nullptr || frames <= 0) return 0;
  if (!engine_can_render(e) || outputs[0] == nullptr || outputs[1] == nullptr) {
    silence(outputs, frames);
    return 0;
  }
  if (e.patch->name[0] == 0) {
    silence(outputs, frames);
    return 0;
  }
  const int32_t os = engine_os(e);
  // The host never asks for more than the prepared block size; should it do so anyway
  // (a block size the preparation refused), the piece is played in parts that fit.
  const int32_t most = e.block_len / os;
  float* out[2] = {outputs[0], outputs[1]};
  for (int32_t done = 0; done < frames;) {
    const int32_t part = frames - done < most ? frames - done : most;
    render_piece(e, out, part, os);
    out[0] += part;
    out[1] += part;
    done += part;
  }
  return 0;
}
