// What preparation and the rate-dependent block of change propagation share: the limits of
// a sensible host rate and block size, the per-note increments, the envelope curve, and the
// replacement of an owned float array.
#pragma once

#include <cstdint>
#include <memory>

struct SynthEngine;
struct Patch;

// Host rates and block sizes outside these limits are refused by prepare, which then keeps
// what it had: below 1 kHz the shortest tables would hold less than one sample per period,
// above 768 kHz the buffers would grow far beyond any real host's need.
inline constexpr float kMinHostRate = 1000.0f;
inline constexpr float kMaxHostRate = 768000.0f;
inline constexpr int32_t kMaxBlockSize = 65536;

bool host_rate_ok(float sample_rate);
bool block_size_ok(int32_t block_size);

// 2 for "x2", 1 for every other oversampling value.
int32_t patch_os(const Patch& p);

// Sets the engine rate (host rate × os). When it changes, every filter is about to get
// coefficients for the new rate, so the state the old ones left is cleared.
void set_engine_rate(SynthEngine& e, float rate);
// tbl_inc[n] = tbl_len[n] / p, p the note's period in host samples (rounded) times os.
void rate_increments(SynthEngine& e, float host_rate, int32_t os);
// Every voice's microseconds per engine sample.
void rate_voice_clocks(SynthEngine& e);
// The raised cosine (1 − cos(πi/c)) / 2 for i = 0 … c − 1.
void fill_curve(float* curve, int32_t c);
// Points every voice's envelopes at the engine's current curve; called whenever the curve
// is replaced or refilled, so that a sounding voice never reads a released array.
void repoint_curves(SynthEngine& e);

// Obtains n zeroed floats, then frees the old array. On failure the pointer becomes null.
bool replace_floats(std::unique_ptr<float[]>& p, int32_t n);
