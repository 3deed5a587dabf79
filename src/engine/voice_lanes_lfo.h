// The LFO of a step, for groups whose lanes' LFOs all stand at one position: its positions,
// its reads and the factors the lanes make of it and of the shared controls alone, made once
// for every group that stands at that position.
#pragma once

#include <cstdint>

#include "engine/table_read.h"
#include "engine/voice_lanes_reads.h"

namespace {

// The LFO from position start over a step, and the factors the lanes make of it alone.
// The positions come first, one after the other (each waits on the one before, and on
// nothing else); the reads and the factors then take W samples a vector.
template <class V>
inline void Lanes<V>::fill_lfo_step(LfoStep& run, float start, int32_t j0, int s, const LaneShared& sh) {
  alignas(16) float pos[kLaneStep];
  float at = start;
  for (int jj = 0; jj < s; ++jj) {
    pos[jj] = at;
    at = wrap_stored(at + sh.lfo_step, sh.len33);
  }
  const F one = V::set1(1.0f);
  const I len33 = V::set1i(sh.len33);
  const F len33f = V::set1(static_cast<float>(sh.len33));
  int32_t len33i[W];
  for (int l = 0; l < W; ++l) len33i[l] = sh.len33;
  const F first = V::set1(sh.lfo[0]);
  const F lfo_to_amp = V::set1(sh.lfo_to_amp), lfo_to_pitch = V::set1(sh.lfo_to_pitch);
  const F lfo_to_flt = V::set1(sh.lfo_to_flt), sub_lvl = V::set1(sh.sub_lvl);
  int jj = 0;
  for (; jj + W <= s; jj += W) {
    const F t = read_lanes<true, true>(sh.lfo, V::set1i(0), first, V::load(pos + jj), len33, len33, len33f, sh.len33d, len33i);
    const F a = V::add(t, one);
    const F gain = V::add(V::mul(a, lfo_to_amp), one);
    const F vol = V::load(sh.vol + j0 + jj);
    V::store(run.pitch + jj, V::add(V::mul(t, lfo_to_pitch), one));
    V::store(run.main_gain + jj, V::mul(gain, vol));
    V::store(run.sub_gain + jj, V::mul(V::mul(V::mul(sub_lvl, vol), gain), sub_lvl));
    V::store(run.to_flt + jj, V::add(V::mul(a, lfo_to_flt), one));
  }
  for (; jj < s; ++jj) {
    const float t = read(sh.lfo, pos[jj], sh.len33, sh.len33);
    const float a = t + 1.0f;
    const float gain = a * sh.lfo_to_amp + 1.0f;
    const float vol = sh.vol[j0 + jj];
    run.pitch[jj] = t * sh.lfo_to_pitch + 1.0f;
    run.main_gain[jj] = gain * vol;
    run.sub_gain[jj] = sh.sub_lvl * vol * gain * sh.sub_lvl;
    run.to_flt[jj] = a * sh.lfo_to_flt + 1.0f;
  }
  run.start = start;
  run.end = at;
  run.filled = true;
}

}  // namespace
