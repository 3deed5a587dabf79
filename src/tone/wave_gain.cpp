// The form's gain applied to a segment and the extremes gathered while it is written.
#include "tone/wave_gain.h"

void apply_gain(float* s, int32_t n, const SegmentGain& g) {
  const float vol = g.vol;
  const __m128 vv = _mm_set1_ps(vol), zero = _mm_setzero_ps();
  auto gained = [&](int32_t i) { return _mm_add_ps(zero, _mm_mul_ps(_mm_loadu_ps(s + i), vv)); };
  auto plain = [&](int32_t a, int32_t b) {
    int32_t i = a;
    for (; i + 4 <= b; i += 4) _mm_storeu_ps(s + i, gained(i));
    for (; i < b; ++i) s[i] = 0.0f + s[i] * vol;
  };
  plain(0, g.from);
  // Eight samples a step into two sets of extremes, merged after.
  Extremes seen = *g.seen, other;
  int32_t i = g.from;
  for (; i + 8 <= g.to; i += 8) {
    const __m128 v = gained(i), w = gained(i + 4);
    _mm_storeu_ps(s + i, v);
    _mm_storeu_ps(s + i + 4, w);
    seen.add(v);
    other.add(w);
  }
  for (; i + 4 <= g.to; i += 4) {
    const __m128 v = gained(i);
    _mm_storeu_ps(s + i, v);
    seen.add(v);
  }
  seen.merge(other);
  for (; i < g.to; ++i) {
    s[i] = 0.0f + s[i] * vol;
    seen.add(s[i]);
  }
  *g.seen = seen;
  plain(g.to, n);
}
