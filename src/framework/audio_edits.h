// Parameter and program changes the host makes on the audio thread while a control thread
// holds the control lock. The audio thread must not wait for that thread, so it leaves the
// change here and goes on; whoever holds the lock next (a host call, or the audio thread at
// its next block when the lock is free) applies the changes in the order they were made.
//
// One writer (the audio thread) and one reader at a time (the holder of the control lock):
// a ring of fixed size with two counters, so neither side ever waits or allocates.
#pragma once

#include <atomic>
#include <cstdint>

struct AudioEdit {
  int32_t index;  // parameter, or program when `program`
  float value;
  bool program;
};

// Room for every change a host automating 42 parameters on each block makes while the lock
// stays taken for about a hundred blocks; beyond that a change is refused.
inline constexpr uint32_t kAudioEdits = 4096;

struct AudioEditRing {
  AudioEdit slots[kAudioEdits];
  std::atomic<uint32_t> head{0};  // next to apply; moved by the lock holder
  std::atomic<uint32_t> tail{0};  // next free; moved by the audio thread
};

// Audio thread. False when the ring is full.
inline bool edits_push(AudioEditRing& r, const AudioEdit& e) {
  const uint32_t t = r.tail.load(std::memory_order_relaxed);
  if (t - r.head.load(std::memory_order_acquire) == kAudioEdits) return false;
  r.slots[t % kAudioEdits] = e;
  r.tail.store(t + 1, std::memory_order_seq_cst);
  return true;
}

// Audio thread: the newest change of parameter `index` not applied yet, if any.
inline bool edits_pending_value(const AudioEditRing& r, int32_t index, float& value) {
  const uint32_t t = r.tail.load(std::memory_order_relaxed);
  for (uint32_t i = t; i != r.head.load(std::memory_order_acquire); --i) {
    const AudioEdit& e = r.slots[(i - 1) % kAudioEdits];
    if (e.program) return false;  // earlier values belong to the program before it
    if (e.index == index) {
      value = e.value;
      return true;
    }
  }
  return false;
}

inline bool edits_waiting(const AudioEditRing& r) {
  return r.head.load(std::memory_order_relaxed) != r.tail.load(std::memory_order_seq_cst);
}

// Control lock held: the changes waiting up to `tail` (a value the tail held), oldest first,
// left waiting.
template <class Visit>
void edits_each(const AudioEditRing& r, uint32_t tail, Visit visit) {
  for (uint32_t i = r.head.load(std::memory_order_relaxed); i != tail; ++i) visit(r.slots[i % kAudioEdits]);
}

inline uint32_t edits_tail(const AudioEditRing& r) { return r.tail.load(std::memory_order_acquire); }

// Control lock held.
inline bool edits_pop(AudioEditRing& r, AudioEdit& e) {
  const uint32_t h = r.head.load(std::memory_order_relaxed);
  if (h == r.tail.load(std::memory_order_acquire)) return false;
  e = r.slots[h % kAudioEdits];
  r.head.store(h + 1, std::memory_order_release);
  return true;
}
