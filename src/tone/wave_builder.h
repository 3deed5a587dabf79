// The wave-form builder: turns a Form into the 44 single-period tables of a per-note table
// array, entirely in the time domain (closed formulas, end fades, optional "SCC"
// quantisation, normalisation to ±0.95).
#pragma once

#include <cstdint>

struct Form;
struct SynthEngine;

inline constexpr int8_t FORM_SIN = 1;
inline constexpr int8_t FORM_RECT = 2;
inline constexpr int8_t FORM_RECT2 = 3;
inline constexpr int8_t FORM_SIN_N = 4;
inline constexpr int8_t FORM_SIN_X = 5;

// Renders all 44 tables into store_work from form, then copies the whole store into dest
// (store_main, store_mod or store_lfo). Reads `anti` and `oversampling` of the current patch.
void build_wave_set(SynthEngine& e, const Form& form, float* dest);

// The steps of one table t of len samples.
void render_form(const Form& form, int32_t len, float* t);
void taper_table(int32_t len, float* t, int8_t anti);
void quantise_table(int32_t len, float* t);
void normalise_table(int32_t len, float* t);
