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
