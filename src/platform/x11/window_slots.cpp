/*
 * Pairs window ids with repaint marks in two parallel arrays of atomics, where id 0 means a free
 * slot. Claiming uses compare-and-swap, so two windows opening at once cannot get the same slot.
 */
#include "platform/x11/window_slots.h"

#include <atomic>

namespace {

std::atomic<unsigned long> g_ids[kWindowSlots];
std::atomic<bool> g_marks[kWindowSlots];

}  // namespace

int32_t window_slot_claim(unsigned long xid) {
  for (int32_t i = 0; i < kWindowSlots; ++i) {
    unsigned long expected = 0;
    if (g_ids[i].compare_exchange_strong(expected, xid)) {
      // A new window starts out marked, so its first look reports a repaint.
      g_marks[i].store(true);
      return i;
    }
  }
  return -1;
}

void window_slot_release(int32_t slot) {
  if (slot < 0 || slot >= kWindowSlots) return;
  g_ids[slot].store(0);
}

bool window_slot_take(int32_t slot) {
  if (slot < 0 || slot >= kWindowSlots) return true;
  return g_marks[slot].exchange(false);
}

void window_slot_invalidate(void* window) {
  const auto xid = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window));
  if (xid == 0) return;
  for (int32_t i = 0; i < kWindowSlots; ++i) {
    if (g_ids[i].load() == xid) g_marks[i].store(true);
  }
}
