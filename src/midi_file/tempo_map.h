// Ticks to sample frames through a song's tempo map.
//
// The conversion is exact integer arithmetic on 128-bit products, so the same file at the
// same rate gives the same frames on every machine: a tick's time is the sum, over the tempo
// segments before it, of ticks × microseconds per quarter note, divided by ticks per
// quarter note, rounded to the nearest frame at the end (never per segment, so rounding
// does not accumulate).
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file/smf_reader.h"

struct TempoSegment {
  int64_t tick;             // first tick of the segment
  uint32_t us_per_quarter;
  unsigned __int128 acc;    // ticks × microseconds per quarter summed before `tick`
};

struct TempoMap {
  std::vector<TempoSegment> segments;  // by tick; the first starts at tick 0
  int64_t rate = 0;                    // frames per second
  // PPQ division: frame = acc × rate / (ppq × 1e6). SMPTE: frame = tick × rate × den / num,
  // where num / den are ticks per second.
  bool smpte = false;
  int64_t ppq = 0;
  int64_t ticks_num = 0;
  int64_t ticks_den = 1;
};

inline constexpr uint32_t kDefaultUsPerQuarter = 500000;  // 120 beats per minute

TempoMap tempo_map_build(const SmfSong& song, int64_t rate);

// The frame at which `tick` sounds, rounded to the nearest frame; clamped to kMaxFrame.
int64_t tempo_map_frame(const TempoMap& map, int64_t tick);

inline constexpr int64_t kMaxFrame = int64_t{1} << 56;
