// The voices' table positions and reads, one position at a time. Shared by the per-voice
// rendering and the voice lanes (which fold a lane with these whenever their own fold
// cannot), so both give the same bits. Internal to each translation unit: the lanes are
// also built for AVX2, and their copy must never stand in for this one.
#pragma once

#include <cmath>
#include <cstdint>

namespace {

// A position brought into [0, w): the common case passes untouched; a negative increment
// or a huge phase modulation is folded back with a floor modulo, and a position that is
// not finite restarts at 0.
inline float wrap_into(float x, int32_t w) {
  const float fw = static_cast<float>(w);
  if (x >= 0.0f && x < fw) return x;
  if (!std::isfinite(x)) return 0.0f;
  const double xd = x;
  const double r = xd - std::floor(xd / w) * w;
  const float rf = static_cast<float>(r);
  return rf >= 0.0f && rf < fw ? rf : 0.0f;
}

// Linear read of table T (own length tlen) at position x, the neighbour wrapping to 0 at
// w or at the table's end.
inline float read(const float* t, float x, int32_t w, int32_t tlen) {
  x = wrap_into(x, tlen);
  const int32_t i = static_cast<int32_t>(x);
  int32_t j = i + 1;
  if (j == w || j >= tlen) j = 0;
  return t[i] + (t[j] - t[i]) * (x - static_cast<float>(i));
}

// One subtraction as the oscillators wrap each sample, then the floor modulo for a
// position that one subtraction cannot bring back.
inline float wrap_stored(float x, int32_t w) {
  if (x >= static_cast<float>(w)) x -= static_cast<float>(w);
  return wrap_into(x, w);
}

}  // namespace
