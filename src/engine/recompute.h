// Change propagation: the one operation that brings every value derived from the current
// patch, the engine's rate and the modulation wheel up to date. Callers raise the flags of
// what they changed; -1 rebuilds everything, starting with the rate-dependent block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/synth_engine.h"

struct SynthEngine;
struct Chorus;
struct Echo;

inline constexpr int32_t UPD_FORM = 0x001;
inline constexpr int32_t UPD_MOD = 0x002;
inline constexpr int32_t UPD_FLT = 0x004;
inline constexpr int32_t UPD_CHR = 0x008;
inline constexpr int32_t UPD_MODE = 0x010;
inline constexpr int32_t UPD_LFO_FORM = 0x020;
inline constexpr int32_t UPD_SUB = 0x040;
inline constexpr int32_t UPD_LFO = 0x080;
inline constexpr int32_t UPD_ECHO = 0x100;
inline constexpr int32_t UPD_RESO = 0x200;
inline constexpr int32_t UPD_ALL = -1;

void recompute(SynthEngine& e, int32_t flags);
// Wave sets built ahead of a change, by the thread that makes it and without the lock that
// guards the engine, so that the change's propagation under the lock copies them instead of
// building them. Offered through SynthEngine::ahead, a chain through `next` (the sets of
// every change of a batch); taken only where inputs and layout match exactly, so a stale
// plan merely goes unused.
struct WaveAheadPlan {
  uint32_t layout;
  int32_t store_len;
  int32_t tbl_len[kNotes];
  int32_t tbl_offset[kNotes];
  WaveInputs inputs[3];  // valid where the change builds that store
};
struct WaveAhead {
  uint32_t layout = 0;
  int32_t store_len = 0;
  WaveInputs inputs[3] = {};
  std::unique_ptr<float[]> store[3];
  int32_t store_cap[3] = {};        // floats each store holds; a build that fits reuses it
  // The fades' weights, kept from one build into these stores to the next: a knob that moves
  // a wave form leaves the tables' lengths and fades alone. Room is given only by
  // wave_ahead_reserve; without it every build takes its fades' cosines.
  std::unique_ptr<float[]> taper_room;
  TaperWeights tapers;
  const WaveAhead* next = nullptr;  // further sets offered with these
};
// The fades' weights that builds made ahead on control threads keep from one change to the
// next, as the audio thread's record keeps its own: their records are made for one change
// each. Control threads build ahead at once and with no lock held, so one builder at a time
// claims this record (`claimed`) and alone reads and writes the rest; a builder that finds
// it claimed takes its fades' cosines rather than wait.
struct AheadTapers {
  std::atomic<bool> claimed{false};
  std::unique_ptr<float[]> room;  // the weights' storage, grown by the builder that holds it
  TaperWeights tapers;
};
// Engine's user only (its lock held): what making `after` the current record, with change
// propagation of `flags`, would build (a store only where its step runs). False when it
// would build nothing.
bool wave_ahead_plan(const SynthEngine& e, const Patch& after, int32_t flags, WaveAheadPlan& plan);
// Drops from the plan every store that a set of the chain `offered` already holds for the
// same inputs and layout; false when nothing is left to build.
bool wave_ahead_uncovered(WaveAheadPlan& plan, const WaveAhead* offered);
// Any thread, no lock: builds the plan's sets, into the storage `ahead` holds where it is
// large enough (then nothing is allocated), else into new storage.
void wave_ahead_build(const WaveAheadPlan& plan, WaveAhead& ahead);
// Control threads, no lock: the same with the weights of `kept` where this builder can claim
// them, their room first grown to the plan's store (allocates); else with ahead's own.
void wave_ahead_build_kept(const WaveAheadPlan& plan, WaveAhead& ahead, AheadTapers& kept);
// Gives each store of `ahead`, and its kept fade weights, room for n floats (allocates): so
// that a later build of that size allocates nothing.
bool wave_ahead_reserve(WaveAhead& ahead, int32_t n);
// What a full recompute does to the envelope the editor edits, alone: for a program change
// whose recompute comes later, so the readouts can be written at once.
void point_env_edit(SynthEngine& e);
void setup_chorus(Chorus& chorus, float rate);
// Preparation: gives the chorus's and the echo's lines room for the longest line at the
// highest engine rate of host_rate (twice it), so that no later chorus, echo, rate-mode or
// program change needs a larger line: such a change clears the line in place.
void reserve_delay_lines(Chorus& chorus, Echo& echo, float host_rate);
// Depth of one LFO destination from its signed setting v, its scale k and the wheel w.
float lfo_depth(int8_t v, float k, float w);
