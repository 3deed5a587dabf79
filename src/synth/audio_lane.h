// Single-producer, single-consumer ring: the changes the audio thread asks for in real-time
// blocks, on their way to the control side. The audio thread is the only writer and never
// waits or allocates; whoever makes the control side's changes (its `making` lock held) is
// the only reader. Two counters, each written by one side: the ring is empty when they are
// equal and full when they are kLaneSlots apart.
//
// A state load carries its bytes in one of two rooms of the lane, claimed by the audio thread
// and given back by the reader once the state is loaded. When the ring is full, a parameter's
// value waits in `overflow` (one slot per parameter, the last value winning) and a program in
// `overflow_program`, taken after the ring's changes.
#pragma once

#include <atomic>
#include <cstdint>

#include "patch/patch.h"
#include "synth/param_map.h"

struct LaneChange {
  enum class Kind : uint8_t { param, program, state } kind;
  bool preset;    // state: one program rather than the bank
  uint8_t room;   // state: the room holding its bytes
  int32_t index;  // parameter or program
  float value;
  int32_t size;   // state: bytes in the room
};

inline constexpr uint32_t kLaneSlots = 1024;
inline constexpr int kLaneRooms = 2;
inline constexpr int32_t kLaneRoomBytes = kPatchSize * kBankSlots;

struct AudioLane {
  LaneChange slots[kLaneSlots];
  std::atomic<uint32_t> head{0};  // next to take; moved by the reader
  std::atomic<uint32_t> tail{0};  // next free; moved by the audio thread
  unsigned char rooms[kLaneRooms][kLaneRoomBytes];
  std::atomic<bool> room_busy[kLaneRooms] = {};
  float overflow[kParamCount] = {};
  std::atomic<uint64_t> overflow_params{0};  // bit i: overflow[i] waits
  std::atomic<int32_t> overflow_program{-1};
};
static_assert(kParamCount <= 64, "one bit per parameter");

// Audio thread.
inline bool lane_push(AudioLane& l, const LaneChange& c) {
  const uint32_t t = l.tail.load(std::memory_order_relaxed);
  if (t - l.head.load(std::memory_order_acquire) == kLaneSlots) return false;
  l.slots[t % kLaneSlots] = c;
  l.tail.store(t + 1, std::memory_order_release);
  return true;
}

// Audio thread: a parameter change never goes missing, a full ring merges it.
inline void lane_push_param(AudioLane& l, int32_t index, float value) {
  const uint64_t bit = uint64_t{1} << index;
  // Once a parameter waits in the overflow, its later values follow it there: a newer value
  // in the ring would otherwise be overtaken by the older one.
  const bool merged = (l.overflow_params.load(std::memory_order_relaxed) & bit) != 0;
  if (!merged && lane_push(l, LaneChange{LaneChange::Kind::param, false, 0, index, value, 0})) return;
  std::atomic_ref<float>(l.overflow[index]).store(value, std::memory_order_relaxed);
  l.overflow_params.fetch_or(bit, std::memory_order_release);
}

inline void lane_push_program(AudioLane& l, int32_t index) {
  if (!lane_push(l, LaneChange{LaneChange::Kind::program, false, 0, index, 0.0f, 0}))
    l.overflow_program.store(index, std::memory_order_release);
}

// Audio thread: a free room for a state's bytes, claimed; -1 when both are still waiting.
inline int lane_claim_room(AudioLane& l) {
  for (int r = 0; r < kLaneRooms; ++r)
    if (!l.room_busy[r].load(std::memory_order_acquire)) {
      l.room_busy[r].store(true, std::memory_order_relaxed);
      return r;
    }
  return -1;
}

inline bool lane_waiting(const AudioLane& l) {
  return l.head.load(std::memory_order_relaxed) != l.tail.load(std::memory_order_acquire) ||
         l.overflow_params.load(std::memory_order_relaxed) != 0 ||
         l.overflow_program.load(std::memory_order_relaxed) >= 0;
}

// Reader.
inline bool lane_pop(AudioLane& l, LaneChange& c) {
  const uint32_t h = l.head.load(std::memory_order_relaxed);
  if (h == l.tail.load(std::memory_order_acquire)) return false;
  c = l.slots[h % kLaneSlots];
  l.head.store(h + 1, std::memory_order_release);
  return true;
}

inline void lane_free_room(AudioLane& l, int room) { l.room_busy[room].store(false, std::memory_order_release); }
