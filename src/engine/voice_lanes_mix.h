// The lanes' outputs into the mix: turned from W lanes a sample into one row a voice, then
// added in voice order, as the voices one after another add theirs.
#pragma once

#include "engine/voice_lanes.h"
#include "engine/voice_lanes_class.h"

namespace {

// mix[j0 + jj] += the voices' outputs in voice order; rows[a] is the a-th sounding voice.
template <class V>
inline void Lanes<V>::add_to_mix(float* mix, const float (*rows)[kLaneStep], int voices, int s) {
  int jj = 0;
  for (; jj + W <= s; jj += W) {
    F acc = V::load(mix + jj);
    for (int a = 0; a < voices; ++a) acc = V::add(acc, V::load(rows[a] + jj));
    V::store(mix + jj, acc);
  }
  for (; jj < s; ++jj) {
    float acc = mix[jj];
    for (int a = 0; a < voices; ++a) acc += rows[a][jj];
    mix[jj] = acc;
  }
}

// The lanes' outputs (sample after sample, W lanes each) as one row per voice.
template <class V>
inline void Lanes<V>::to_rows(const float* out, int count, int s, float (*rows)[kLaneStep]) {
  int jj = 0;
  for (; jj + W <= s; jj += W) {
    F block[W];
    for (int k = 0; k < W; ++k) block[k] = V::load(out + (jj + k) * W);
    V::transpose(block);
    for (int l = 0; l < count; ++l) V::store(rows[l] + jj, block[l]);
  }
  for (; jj < s; ++jj)
    for (int l = 0; l < count; ++l) rows[l][jj] = out[jj * W + l];
}

}  // namespace
