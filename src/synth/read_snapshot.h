// Read snapshot with split (differential) reference counts: what every reader of the synth
// sees (parameter values and texts, program names, the current program, the bank's bytes),
// published by the control side and read from any thread, the audio thread included,
// without waiting and without being refused.
//
// One writer at a time (the control side's `making` lock) fills a free slot and makes it
// current with one exchange. A reader takes the current slot with one fetch-add on the word
// that names it: the word's upper bits count the readers that took the slot while it was
// current. When the writer replaces it, it moves that count onto the slot's own counter, to
// which every reader gives back one when done; a slot whose counter is back at zero and
// that is not current has no reader and may be written again. Readers hold a slot only
// for a copy, so the writer always finds a free one among the four (it yields, on its own
// control thread, in the unlikely case it does not).
#pragma once

#include <atomic>
#include <cstdint>

#include "patch/patch.h"
#include "synth/param_map.h"

inline constexpr int kSnapshotSlots = 4;
inline constexpr int kProgramNameLen = 24;  // the longest program name a host is given

struct ReadView {
  int32_t current_program;
  float values[kParamCount];
  char texts[kParamCount][kParamTextLen];
  char names[kBankSlots][kProgramNameLen + 1];
  Patch bank[kBankSlots];
};

struct ReadSnapshot {
  ReadView slots[kSnapshotSlots];
  std::atomic<uint64_t> current{0};  // slot index in the low byte, readers above it
  std::atomic<int64_t> released[kSnapshotSlots] = {};
};

// Any thread: the current view, held until read_end.
const ReadView& read_begin(ReadSnapshot& s);
void read_end(ReadSnapshot& s, const ReadView& v);

// Writer: a slot no reader holds, to fill and then publish.
ReadView& snapshot_spare(ReadSnapshot& s);
void snapshot_publish(ReadSnapshot& s, ReadView& filled);

// A reader's scope.
class ReadScope {
 public:
  explicit ReadScope(ReadSnapshot& s) : s_(s), v_(read_begin(s)) {}
  ~ReadScope() { read_end(s_, v_); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  const ReadView& view() const { return v_; }

 private:
  ReadSnapshot& s_;
  const ReadView& v_;
};
