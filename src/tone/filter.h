// A biquad section whose five coefficients live in small tables, one entry per coefficient
// set. A one-set filter has fixed coefficients; a three-set filter (the voice low-passes)
// blends sample by sample between neighbouring sets under a control buffer.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

inline constexpr int8_t FLT_HPF = 1;
inline constexpr int8_t FLT_LPF = 3;

// Bounds of a swept filter's output (tone/filter_guard.h).
struct FilterGuard {
  float gain;   // the output's bound per unit of held input peak; infinite: none
  float decay;  // per-sample decay of the held input peak
  float calm;   // per-sample step of the calmed control towards the swept one
};

// The five tables point either at `own` (one set) or into the filter's `sets_store` (three).
struct Filter {
  float* b0;
  float* b1;
  float* b2;
  float* a1;
  float* a2;
  float own[5];     // inline storage of a one-set filter: b0 b1 b2 a1 a2
  std::unique_ptr<float[]> sets_store;  // once the filter has three sets: 5 tables of 3 floats
  float x1, x2;     // last two inputs
  float y1, y2;     // last two outputs
  const std::unique_ptr<float[]>* ctrl;  // the engine field holding the control buffer; null for one set
  int8_t type;
  float freq;
  float q;
  int32_t sets;
  FilterGuard guard;  // designed with the sets
  float held;         // input peak held with guard.decay
  float calm_h;       // the calmed blend position; below 0 until the first calmed sample
  bool pumped;        // the guard tripped: the control is calmed until the next note
  bool tripped;       // the guard tripped in the last piece; the engine calms every voice
  float run_in, run_out;  // the last swept run's input and output peaks (before the bound)
};

// Tables on `own`, state cleared, no control, q 1, one set.
void filter_default(Filter& f);
// Gives the filter three coefficient sets of its own (once) and the control field to read.
// Returns false when the tables could not be allocated; the filter then keeps one set.
bool use_three_sets(Filter& f, const std::unique_ptr<float[]>* control);
// A filter's design as a value: kind, corner, q, up to three coefficient sets and the guard,
// kept apart from the filter and given to another filter (or the same one later).
struct FilterCoefs {
  int8_t type;
  float freq;
  float q;
  int32_t sets;
  float c[3][5];  // b0 b1 b2 a1 a2 of each set
  FilterGuard guard;
};
FilterCoefs filter_coefs(const Filter& f);
// Gives f the design c; of the sets, as many as both have.
void filter_take_coefs(Filter& f, const FilterCoefs& c);

// Forgets the last inputs and outputs. A state built under one rate's coefficients means
// nothing under another's: carried over, it can ring far above anything the input drives.
void filter_clear(Filter& f);
// Back to one set on `own`, the three-set tables released.
void filter_release(Filter& f);
// Filters n samples of buf in place (direct form I, values below 1e-25 flushed to 0). A
// swept filter holds each output to its guard's bound; a pumped one follows its control
// through a one-pole smoothing of the blend position.
void filter_run(Filter& f, float* buf, int32_t n);
