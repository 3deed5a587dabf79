// The voice low-pass's guard against pumping. A resonant biquad whose coefficients are
// swept near twice its resonance, as an LFO reading a wave rich in harmonics does, takes
// energy from the sweep and grows without bound, although every set it blends is stable.
// Every output is held to a bound on what any fixed blend of the filter's sets could make
// of the input so far, which no sound that does not pump reaches. After each piece the
// guard trips when the output met that bound, or when an LFO rich in harmonics sweeps the
// blend at audio rate while the output rises above twice the input; a tripped filter
// follows its control through a slow one-pole until its voice's next note. Envelopes and
// plain LFO waves sweep the blend one way at a time and never trip it.
#pragma once

#include <cstdint>

struct Filter;

// Bounds of the filter's current coefficient sets, with the blends between them, at the
// engine rate `rate`: `guard.gain`, `guard.decay` and `guard.calm`. A filter whose sets
// give no finite bound gets an infinite gain and is never guarded.
void filter_guard_design(Filter& f, float rate);
// How much a periodic control wave of len samples moves back and forth, per sample: its
// total movement over one cycle less twice its range (what one run up and one down cover,
// as a sine, a triangle, a ramp or a square does).
float wave_swing(const float* wave, int32_t len);
// Whether a blend that a wave with that swing moves by `depth` blend positions, read
// `step` samples of the wave per sample, is swept at audio rate.
bool blend_swept_fast(float wave_swing, float depth, float step);
// After a piece of n samples whose input and output peaked at in_peak and out_peak (the
// output before it was held to the bound), its blend swept at audio rate or not: true
// when the guard trips, the state then pulled back to the input's level. Keeps the held
// input peak.
bool filter_guard_piece(Filter& f, float in_peak, float out_peak, bool swept, int32_t n);
// Calms the filter's control until filter_guard_reset.
void filter_guard_calm(Filter& f);
// A new note: the control reaches the filter directly again; the state rings on.
void filter_guard_reset(Filter& f);
