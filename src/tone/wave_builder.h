// The wave-form builder: turns a Form into the 44 single-period tables of a per-note table
// array, entirely in the time domain (closed formulas, end fades, optional "SCC"
// quantisation, normalisation to ±0.95).
#pragma once

#include <cstdint>

#include "tone/simd_path.h"

struct Form;

inline constexpr int8_t FORM_SIN = 1;
inline constexpr int8_t FORM_RECT = 2;
inline constexpr int8_t FORM_RECT2 = 3;
inline constexpr int8_t FORM_SIN_N = 4;
inline constexpr int8_t FORM_SIN_X = 5;

inline constexpr int kWaveNotes = 128;

inline constexpr int kWaveTables = 44;

// The end fades' weights of a store's tables, kept from one build to the next: they depend
// only on the tables' lengths and the fade, which stay put while a wave form moves, so their
// cosines need not be taken again. weights holds cap floats; fade is each table's fade
// length, in store order, that they were made for (valid false: none kept). A build remakes
// them when the fades differ, so the record belongs to whoever owns the work store and is
// used by one build at a time, as the work store is.
struct TaperWeights {
  float* weights = nullptr;
  int32_t cap = 0;
  int32_t fade[kWaveTables] = {};
  bool valid = false;
};

// The work store a wave set is rendered into, and where each note's table lies in it.
struct WaveStore {
  float* store_work;
  int32_t store_len;
  float* const* tbl_work;   // kWaveNotes entries, each inside store_work
  const int32_t* tbl_len;   // kWaveNotes entries
  SimdPath path = simd_path_best();  // where the sines and cosines are taken
  TaperWeights* kept = nullptr;      // the fades' weights kept with the work store, if any
};

// Renders all 44 tables from form and leaves the whole store in dest, the tables built and
// every sample no table covers as store_work holds it. anti is the patch's end fade, scc its
// "SCC" rate mode (7-bit quantisation).
void build_wave_set(const WaveStore& w, const Form& form, int8_t anti, bool scc, float* dest);

// The steps of one table t of len samples. render_form writes every sample of t.
void render_form(const Form& form, int32_t len, float* t, SimdPath path = simd_path_best());
void taper_table(int32_t len, float* t, int8_t anti, SimdPath path = simd_path_best());
void quantise_table(int32_t len, float* t);
void normalise_table(int32_t len, float* t);
// normalise_table with the result written to out (out may be t); t keeps its samples, or
// takes the ones the normalisation replaces.
void normalise_table_into(int32_t len, float* t, float* out);
