/*
 * Precomputes the time summed up to each tempo change, so that converting a tick takes one binary
 * search and one multiplication for the remainder. The song's tempos must already be sorted by
 * tick, as smf_parse leaves them.
 */
#include "midi_file/tempo_map.h"

#include <algorithm>

namespace {

using u128 = unsigned __int128;

// numerator / denominator rounded half up, clamped to kMaxFrame.
int64_t rounded_frame(u128 numerator, u128 denominator) {
  u128 q = (numerator + denominator / 2) / denominator;
  return q > static_cast<u128>(kMaxFrame) ? kMaxFrame : static_cast<int64_t>(q);
}

}  // namespace

TempoMap tempo_map_build(const SmfSong& song, int64_t rate) {
  TempoMap map;
  map.rate = rate;
  if (song.ppq == 0) {
    // SMPTE time: tempo events do not apply; 29 stands for 29.97 frames per second.
    map.smpte = true;
    // At 29 with 40 ticks per frame this is 1200000 / 1001, about 1198.8 ticks per second.
    map.ticks_num = int64_t{song.ticks_per_frame} * (song.smpte_fps == 29 ? 30000 : song.smpte_fps);
    map.ticks_den = song.smpte_fps == 29 ? 1001 : 1;
    return map;
  }
  map.ppq = song.ppq;
  // Guarantees a segment at tick 0; a tempo event there overwrites its default.
  map.segments.push_back({0, kDefaultUsPerQuarter, 0});
  for (const SmfTempo& t : song.tempos) {
    TempoSegment& last = map.segments.back();
    if (t.tick == last.tick) {
      last.us_per_quarter = t.us_per_quarter;  // the later of two changes at one tick wins
      continue;
    }
    u128 acc = last.acc + static_cast<u128>(t.tick - last.tick) * last.us_per_quarter;
    map.segments.push_back({t.tick, t.us_per_quarter, acc});
  }
  return map;
}

int64_t tempo_map_frame(const TempoMap& map, int64_t tick) {
  if (tick <= 0) return 0;
  u128 rate = static_cast<u128>(map.rate);
  if (map.smpte)
    return rounded_frame(static_cast<u128>(tick) * rate * static_cast<u128>(map.ticks_den),
                         static_cast<u128>(map.ticks_num));
  // Finds the first segment starting after the tick; the one before it always exists, since tick
  // is positive here.
  auto after = std::upper_bound(map.segments.begin(), map.segments.end(), tick,
                                [](int64_t t, const TempoSegment& s) { return t < s.tick; });
  const TempoSegment& seg = *(after - 1);
  u128 acc = seg.acc + static_cast<u128>(tick - seg.tick) * seg.us_per_quarter;
  return rounded_frame(acc * rate, static_cast<u128>(map.ppq) * 1000000u);
}
