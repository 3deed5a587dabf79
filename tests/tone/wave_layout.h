// A SynthEngine with only the fields the wave-form builder reads: the per-note table lengths
// and the work table array laid out in a store of its own, a destination store of the same
// size, and a patch for `anti` and `oversampling`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/synth_engine.h"

inline constexpr int kTables = 44;
extern const int kRepresentative[kTables];

struct WaveLayout {
  std::unique_ptr<SynthEngine> engine;
  std::vector<float> work;
  std::vector<float> dest;
  Patch patch{};

  explicit WaveLayout(float fs);
  SynthEngine& e() { return *engine; }
  // Offset in the store of the table of representative note r.
  int32_t offset(int r) const { return static_cast<int32_t>(engine->tbl_work[r] - work.data()); }
  const float* dest_table(int r) const { return dest.data() + offset(r); }
};
