// The wave-form builder: turns a Form into the 44 single-period tables of a per-note table
// array, entirely in the time domain (closed formulas, end fades, optional "SCC"
// quantisation, normalisation to ±0.95).
#pragma once

#include <cstdint>

struct Form;

inline constexpr int8_t FORM_SIN = 1;
inline constexpr int8_t FORM_RECT = 2;
inline constexpr int8_t FORM_RECT2 = 3;
inline constexpr int8_t FORM_SIN_N = 4;
inline constexpr int8_t FORM_SIN_X = 5;

inline constexpr int kWaveNotes = 128;

// The work store a wave set is rendered into, and where each note's table lies in it.
struct WaveStore {
  float* store_work;
  int32_t store_len;
  float* const* tbl_work;   // kWaveNotes entries, each inside store_work
  const int32_t* tbl_len;   // kWaveNotes entries
};

// Renders all 44 tables into store_work from form, then copies the whole store into dest.
// anti is the patch's end fade, scc its "SCC" rate mode (7-bit quantisation).
void build_wave_set(const WaveStore& w, const Form& form, int8_t anti, bool scc, float* dest);

// The steps of one table t of len samples.
void render_form(const Form& form, int32_t len, float* t);
void taper_table(int32_t len, float* t, int8_t anti);
void quantise_table(int32_t len, float* t);
void normalise_table(int32_t len, float* t);
