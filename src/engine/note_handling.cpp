// The engine's MIDI entry: voice starts and releases, envelope set-up with velocity and key
// scaling, the volume and pitch-bend glides, and the controllers that edit the current
// patch. Runs on the audio thread between two rendered pieces; allocates nothing.
#include <cstdlib>

#include "engine/synth_engine.h"
#include "patch/patch_live.h"
#include "engine/recompute.h"
#include "tone/filter_guard.h"

namespace {

constexpr int8_t kKeyCentre = 64;
constexpr float kInv127 = 0.007874016f;
constexpr float kGlideRate = 20.0f;   // a glide reaches its target in rate / 20 samples

// Each stage time is held to 0 … 500 000 ms, so that the four stages summed in microseconds
// stay below 2^31 whatever the patch holds; the stored bytes are left as they are.
constexpr int32_t kMaxStageMs = 500000;

int32_t held_ms(int32_t ms) { return ms < 0 ? 0 : (ms > kMaxStageMs ? kMaxStageMs : ms); }

// A velocity-scaled time, truncated; the product is held before it becomes an integer.
int32_t scaled_ms(int32_t ms, float f) {
  const float t = static_cast<float>(held_ms(ms)) * f;
  if (!(t > 0.0f)) return 0;
  return t < static_cast<float>(kMaxStageMs) ? static_cast<int32_t>(t) : kMaxStageMs;
}

float inverse_or_one(int32_t us) { return us == 0 ? 1.0f : 1.0f / static_cast<float>(us); }

int32_t held_7bit(int16_t v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

void release(Voice& v) {
  v.state = VOICE_RELEASED;
  v.count = 0;
  key_scale(v, v.note);
}

// Velocity factor of the A, H and D times: 1 at velocity 64, up to 10 and down to about
// 0.53 at the ends for env_vel ±100 (held to that range).
float velocity_factor(int8_t env_vel, int vel) {
  const int ev = env_vel < -100 ? -100 : (env_vel > 100 ? 100 : env_vel);
  const float vn = vel > 64 ? static_cast<float>(vel - 64) * 0.015873017f : static_cast<float>(vel - 64) / 64.0f;
  return 1.0f / (1.0f - static_cast<float>(ev) * 0.009f * vn);
}

void start_voice(SynthEngine& e, Voice& v, int note, int vel) {
  v.phase = 0.0f;
  v.lfo_phase = 0.0f;
  v.sub_phase = 0.0f;
  const Patch& p = *e.patch;
  const float f = velocity_factor(p.env_vel, vel);
  for (int k = 0; k < kEnvelopes; ++k) {
    EnvShape copy = p.env[k];
    copy.lx[0] = kKeyCentre;
    copy.lx[1] = p.env_key;
    for (int i = 0; i < 3; ++i) copy.tx[i] = scaled_ms(copy.tx[i], f);
    env_setup(e, v, k, copy);
  }
  v.state = VOICE_HELD;
  v.note = static_cast<int8_t>(note);
  v.vel = static_cast<int8_t>(vel);
  key_scale(v, note);
  v.count = 0;
  // A new note starts with a filter that follows its control again; its state rings on.
  filter_guard_reset(e.vflt[&v - e.voice]);
}

// Scan in voice order: a held voice of the same note is released and passed; the first
// free voice takes the note. Free voices carry note 0, so the note is compared only for
// voices that sound, and note 0 finds a free voice like any other note.
void note_on(SynthEngine& e, int note, int vel) {
  for (Voice& v : e.voice) {
    if (v.state == VOICE_FREE) {
      if (v.env == nullptr || v.env_last == nullptr) continue;
      start_voice(e, v, note, vel);
      return;
    }
    if (v.note == note && v.state == VOICE_HELD) release(v);
  }
}

void note_off(SynthEngine& e, int note) {
  for (Voice& v : e.voice)
    if (v.state == VOICE_HELD && v.note == note) release(v);
}

void start_glide(const SynthEngine& e, Ramp& r, float target) {
  r.target = target;
  r.step = e.rate > 0.0f ? (r.target - r.value) * kGlideRate / e.rate : 0.0f;
  if (!(r.step == r.step)) r.step = 0.0f;
}

void controller(SynthEngine& e, int number, int value) {
  Patch& p = *e.patch;
  const float d = static_cast<float>(value) * kInv127;
  const float c = (d - 0.5f) + (d - 0.5f);
  const float s = c * std::abs(c);
  const ChannelState& ch = *e.channel;
  switch (number) {
    case 1:
      e.mod_wheel = d;
      recompute(e, UPD_LFO);
      break;
    case 7:
    case 11:
      start_glide(e, e.vol, ch.volume * ch.expression);
      break;
    case 20:
      live_store(p.sub_mix, static_cast<int8_t>(static_cast<int32_t>(s * 100.0f)));
      recompute(e, UPD_SUB);
      break;
    case 21:
      live_store(p.sub_tune, s * 100.0f);
      recompute(e, UPD_SUB);
      break;
    case 22:
      live_store(p.mod_amp, static_cast<int8_t>(static_cast<int32_t>(d * 100.0f)));
      recompute(e, UPD_SUB);
      break;
    case 23:
      live_store(p.lfo_freq, d * 20.0f);
      recompute(e, UPD_LFO);
      break;
    case 24:
      live_store(p.lfo_amp, static_cast<int8_t>(static_cast<int32_t>(s * 100.0f)));
      recompute(e, UPD_LFO);
      break;
    case 25:
      live_store(p.lfo_pch, static_cast<int8_t>(static_cast<int32_t>(s * 100.0f)));
      recompute(e, UPD_LFO);
      break;
    case 26:
      live_store(p.lfo_lpf, static_cast<int8_t>(static_cast<int32_t>(s * 100.0f)));
      recompute(e, UPD_LFO);
      break;
    default:
      break;
  }
}

}  // namespace

void env_setup(SynthEngine& e, Voice& v, int k, const EnvShape& shape) {
  if (v.env == nullptr || k < 0 || k >= v.env_count) return;
  EnvState& s = v.env[k];
  const int8_t c = shape.lx[0];
  s.key_centre = c;
  const int kk = shape.lx[1] == -128 ? -100 : shape.lx[1];
  const float slope = static_cast<float>(kk) * 0.02f;
  // A centre at either end of the keyboard would divide by zero: that side gets no slope.
  s.key_up = 127 - c != 0 ? slope / static_cast<float>(127 - c) : 0.0f;
  s.key_down = c != 0 ? slope / static_cast<float>(c) : 0.0f;
  for (int i = 0; i < 5; ++i) s.level[i] = static_cast<float>(shape.lx[2 + i]) * 0.01f;
  s.t_end[0] = held_ms(shape.tx[0]) * 1000;
  for (int i = 1; i < 4; ++i) s.t_end[i] = s.t_end[i - 1] + held_ms(shape.tx[i]) * 1000;
  s.t_rel = held_ms(shape.tx[4]) * 1000;
  s.inv_len[0] = inverse_or_one(s.t_end[0]);
  for (int i = 1; i < 4; ++i) s.inv_len[i] = inverse_or_one(s.t_end[i] - s.t_end[i - 1]);
  s.inv_len[4] = inverse_or_one(s.t_rel);
  s.curve = e.curve.get();
  s.curve_len = e.curve != nullptr ? e.curve_len : 0;
  if (v.env_last != nullptr) v.env_last[k] = 0.0f;
}

void key_scale(Voice& v, int note) {
  if (v.env == nullptr) return;
  for (int k = 0; k < v.env_count; ++k) {
    EnvState& s = v.env[k];
    const int d = note - s.key_centre;
    const float slope = d > 0 ? s.key_up : s.key_down;
    const float t = static_cast<float>(d) * slope + 1.0f;
    s.time_scale = t > 0.1f ? t : 0.1f;
  }
}

int32_t midi(SynthEngine& e, uint8_t status, int16_t data1, int16_t data2) {
  if (e.patch == nullptr || e.channel == nullptr) return 0;
  switch (status) {
    case 0x90:
      if (data1 < 0 || data1 >= kNotes) return 0;
      if (data2 != 0) {
        note_on(e, data1, held_7bit(data2) == 0 ? 1 : held_7bit(data2));
        return 0;
      }
      note_off(e, data1);
      return 0;
    case 0x80:
      if (data1 >= 0 && data1 < kNotes) note_off(e, data1);
      return 0;
    case 0xB0:
      controller(e, data1, held_7bit(data2));
      return 0;
    case 0xE0:
      start_glide(e, e.bend, e.channel->bend_factor);
      return 0;
    default:
      return 0;
  }
}
