// A segment's samples as the builder keeps them: scaled by the form's gain as 0 + s × vol
// (a −0 becomes +0, as the sum into a cleared table gave), with the extremes of the part of
// the table the end fades leave alone gathered as the samples are written. The forms whose
// values come in runs (steps, ramps, flat parts) scale a run's value once and show the
// extremes its ends; the others are scaled in a pass of their own.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// The largest sample seen (not below 0) and the smallest (not above 0), four lanes each:
// the extremes do not depend on the order they are found in, so a table's regions may be
// visited by different passes. A maximum or minimum keeps its own lane where the sample is
// not a number, and v − v is +0 for every finite sample and not a number otherwise, so the
// bits of "odd" stay clear only while every sample is finite: a table with a sample that is
// not (rare: a form with infinite or undefined parameters) has its extremes found again
// with such samples counted as 0. Each operation depends on the one before by a single
// cycle, so the loops over a table run at the rate of their loads.
struct Extremes {
  __m128 hi = _mm_setzero_ps();
  __m128 lo = _mm_setzero_ps();
  __m128 odd = _mm_setzero_ps();
  [[gnu::always_inline]] void add(__m128 v) {
    hi = _mm_max_ps(v, hi);
    lo = _mm_min_ps(v, lo);
    odd = _mm_or_ps(odd, _mm_sub_ps(v, v));
  }
  void add(float v) { add(_mm_set1_ps(v)); }
  void merge(const Extremes& o) {
    hi = _mm_max_ps(o.hi, hi);
    lo = _mm_min_ps(o.lo, lo);
    odd = _mm_or_ps(odd, o.odd);
  }
  void over(const float* t, int32_t n) {
    Extremes x = *this;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) x.add(_mm_loadu_ps(t + i));
    for (; i < n; ++i) x.add(t[i]);
    *this = x;
  }
  // True when every sample seen was finite.
  bool finite() const {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(odd), _mm_setzero_si128())) == 0xFFFF;
  }
  // The extremes as floats; an extreme of zero is the 0 it started from, whichever zero a
  // lane kept.
  void get(float& h, float& l) const {
    float his[4], los[4];
    _mm_storeu_ps(his, hi);
    _mm_storeu_ps(los, lo);
    h = 0.0f;
    l = 0.0f;
    for (int k = 0; k < 4; ++k) {
      h = his[k] > h ? his[k] : h;
      l = los[k] < l ? los[k] : l;
    }
    if (h == 0.0f) h = 0.0f;
    if (l == 0.0f) l = 0.0f;
  }
};

// The gain of one segment and the samples of it whose extremes are wanted: [from, to),
// counted from the segment's start and held to it (the rest of the table lies outside).
struct SegmentGain {
  float vol;
  int32_t from;
  int32_t to;
  Extremes* seen;
};

// g with its range held to a segment of n samples.
inline SegmentGain gain_within(const SegmentGain& g, int32_t n) {
  const int32_t from = g.from < 0 ? 0 : (g.from > n ? n : g.from);
  const int32_t to = g.to < from ? from : (g.to > n ? n : g.to);
  return SegmentGain{g.vol, from, to, g.seen};
}

// s[i] = 0 + s[i] × vol for the n samples of s, those at [from, to) seen.
void apply_gain(float* s, int32_t n, const SegmentGain& g);

// n samples of f set to v. A run of four or more ends with four stores of v that overlap
// the ones before rather than a loop of single samples.
inline void fill_run(float* f, int32_t n, float v) {
  if (n < 4) {
    for (int32_t j = 0; j < n; ++j) f[j] = v;
    return;
  }
  const __m128 vv = _mm_set1_ps(v);
  for (int32_t j = 0; j + 4 < n; j += 4) _mm_storeu_ps(f + j, vv);
  _mm_storeu_ps(f + n - 4, vv);
}

// True when the run [at, at + n) reaches into g's range.
inline bool seen_in(const SegmentGain& g, int32_t at, int32_t n) {
  const int32_t a = at > g.from ? at : g.from;
  const int32_t b = at + n < g.to ? at + n : g.to;
  return a < b;
}
