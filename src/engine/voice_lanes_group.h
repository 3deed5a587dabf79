// The voice lanes' records: up to W sounding voices of a piece as arrays across the lanes
// (LaneGroup, each of its envelopes a LaneEnvelope), the values every lane shares during a
// piece (LaneShared) and the LFO of a step (LfoStep), with the few plain helpers the passes
// share to read them. Internal to the translation unit that includes it, as the lanes are
// (voice_lanes_class.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/synth_engine.h"
#include "engine/voice_lanes.h"

namespace {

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

}  // namespace
