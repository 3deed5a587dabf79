/*
 * Sizes one table per representative note, packs the tables end to end in one store, then points
 * every note at its representative's table.
 */
#include "wave_layout.h"

#include "tone/exact_math.h"

const int kRepresentative[kTables] = {21, 33, 45, 57, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
                                      80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94,
                                      95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108};

namespace {

int representative_of(int note) {
  if (note <= 21) return 21;
  // Rounds up to 33, 45, 57 or 69: note 34 gives 12 / 12 + 1 = 2, hence 45.
  if (note <= 69) return 21 + 12 * ((note - 22) / 12 + 1);
  return note <= 108 ? note : 108;
}

}  // namespace

WaveLayout::WaveLayout(float fs) {
  WaveLayout& en = *this;
  int32_t total = 0;
  for (int r : kRepresentative) {
    const float freq = 440.0f * exact_exp2f(static_cast<float>(r - 69) * 0.083333336f);
    // Four periods plus two samples, truncated: note 69 at 44100 Hz gives 402.
    en.tbl_len[r] = static_cast<int32_t>(fs / freq * 4.0f + 2.0f);
    total += en.tbl_len[r];
  }
  work.assign(static_cast<size_t>(total), 0.0f);
  dest.assign(static_cast<size_t>(total), 0.0f);
  int32_t at = 0;
  for (int r : kRepresentative) {
    // These pointers aim into work, so resizing it later would leave them dangling.
    en.tbl_work[r] = work.data() + at;
    at += en.tbl_len[r];
  }
  // Safe in place, since each representative maps to itself.
  for (int n = 0; n < kWaveNotes; ++n) {
    const int r = representative_of(n);
    en.tbl_len[n] = en.tbl_len[r];
    en.tbl_work[n] = en.tbl_work[r];
  }
  en.store_work = work.data();
  en.store_len = total;
  kept_weights.assign(static_cast<size_t>(total), 0.0f);
  kept = TaperWeights{kept_weights.data(), total};
  patch.oversampling = 1;
}
