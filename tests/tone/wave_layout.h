// A wave store laid out as the engine lays it out for a host rate: the per-note table
// lengths and the work table array in a store of its own, a destination store of the same
// size, a patch for `anti` and `oversampling`, the path the sines are taken on, and room for
// the fades' weights kept between builds, as the engine keeps them with its work store.
#pragma once

#include <cstdint>
#include <vector>

#include "patch/patch.h"
#include "tone/wave_builder.h"

inline constexpr int kTables = 44;
extern const int kRepresentative[kTables];

struct WaveLayout {
  std::vector<float> work;
  std::vector<float> dest;
  Patch patch{};
  int32_t tbl_len[kWaveNotes] = {};
  float* tbl_work[kWaveNotes] = {};
  float* store_work = nullptr;
  int32_t store_len = 0;
  SimdPath path = simd_path_best();
  std::vector<float> kept_weights;
  TaperWeights kept{};
  bool keep = true;  // false: every build takes its fades' cosines

  explicit WaveLayout(float fs);
  // The fields under the names the engine gives them.
  WaveLayout& e() { return *this; }
  // Offset in the store of the table of representative note r.
  int32_t offset(int r) const { return static_cast<int32_t>(tbl_work[r] - work.data()); }
  const float* dest_table(int r) const { return dest.data() + offset(r); }
};

// Builds a wave set into dest as the engine does for the layout's patch.
inline void build_wave_set(WaveLayout& w, const Form& form, float* dest) {
  build_wave_set(WaveStore{w.store_work, w.store_len, w.tbl_work, w.tbl_len, w.path, w.keep ? &w.kept : nullptr},
                 form, w.patch.anti, w.patch.oversampling == 3, dest);
}
