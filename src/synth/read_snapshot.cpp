#include "synth/read_snapshot.h"

#include <thread>

namespace {

constexpr uint64_t kIndexMask = 0xFF;
constexpr uint64_t kOneReader = uint64_t{1} << 8;

int index_of(const ReadSnapshot& s, const ReadView& v) { return static_cast<int>(&v - s.slots); }

}  // namespace

const ReadView& read_begin(ReadSnapshot& s) {
  // Acquire: the slot's contents were written before the exchange that made it current.
  const uint64_t word = s.current.fetch_add(kOneReader, std::memory_order_acq_rel);
  return s.slots[word & kIndexMask];
}

void read_end(ReadSnapshot& s, const ReadView& v) {
  // Release: this reader's copy happens before the writer, seeing the count, reuses the slot.
  s.released[index_of(s, v)].fetch_sub(1, std::memory_order_release);
}

ReadView& snapshot_spare(ReadSnapshot& s) {
  for (;;) {
    const uint64_t cur = s.current.load(std::memory_order_relaxed) & kIndexMask;
    for (int k = 0; k < kSnapshotSlots; ++k)
      if (static_cast<uint64_t>(k) != cur && s.released[k].load(std::memory_order_acquire) == 0) return s.slots[k];
    std::this_thread::yield();
  }
}

void snapshot_publish(ReadSnapshot& s, ReadView& filled) {
  const uint64_t old = s.current.exchange(static_cast<uint64_t>(index_of(s, filled)), std::memory_order_acq_rel);
  // The readers that took the old slot while it was current each give back one when done.
  s.released[old & kIndexMask].fetch_add(static_cast<int64_t>(old / kOneReader), std::memory_order_acq_rel);
}
