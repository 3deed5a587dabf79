/*
 * Converts a song's ticks to sample frames and cuts the resulting list into blocks. song_events
 * builds the list in song order while HeldNotes tracks which keys still sound, then appends a
 * release for each channel that needs one. schedule_block walks that list with a cursor kept by
 * the caller, so blocks must be requested in rising order.
 */
#include "event_schedule.h"

#include <algorithm>

#include "midi_file/smf_reader.h"
#include "midi_file/tempo_map.h"

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kAllNotesOff = 123;

// Which keys sound on which channel, counting repeated note-ons of one key.
struct HeldNotes {
  uint16_t count[16][128] = {};

  void note(const SmfEvent& e) {
    int ch = e.status & 0x0F;
    uint8_t kind = e.status & 0xF0;
    // data1 indexes the row for every kind of event, so it must be below 128.
    uint16_t& n = count[ch][e.data1];
    // A note-on with velocity 0 is a release in MIDI and falls through to the next branch.
    if (kind == kNoteOn && e.data2 > 0) {
      if (n < UINT16_MAX) ++n;
    } else if ((kind == kNoteOn || kind == kNoteOff) && n > 0) {
      --n;
    } else if (kind == kController && (e.data1 == 120 || e.data1 == kAllNotesOff)) {
      std::fill(std::begin(count[ch]), std::end(count[ch]), uint16_t{0});
    }
  }

  bool any(int ch) const {
    return std::any_of(std::begin(count[ch]), std::end(count[ch]), [](uint16_t n) { return n > 0; });
  }
};

}  // namespace

SongEvents song_events(const SmfSong& song, int64_t rate) {
  SongEvents out;
  TempoMap map = tempo_map_build(song, rate);
  out.events.reserve(song.events.size() + 16);
  HeldNotes held;
  for (const SmfEvent& e : song.events) {
    out.events.push_back({tempo_map_frame(map, e.tick), {e.status, e.data1, e.data2}});
    held.note(e);
  }
  int64_t last_tick = song.events.empty() ? 0 : song.events.back().tick;
  // The later of the two ticks is used, so no event lies behind end_frame and the releases
  // appended below keep the list sorted.
  out.end_frame = tempo_map_frame(map, std::max(song.end_tick, last_tick));
  for (int ch = 0; ch < 16; ++ch)
    if (held.any(ch))
      out.events.push_back({out.end_frame, {static_cast<uint8_t>(kController | ch), kAllNotesOff, 0}});
  return out;
}

BlockSlice schedule_block(const std::vector<TimedEvent>& events, size_t& cursor,
                          int64_t block_start, int32_t frames) {
  // With events at frames 0, 511 and 512, a block of 512 from 0 gets first 0 and count 2; the
  // event at 512 opens the next block.
  BlockSlice slice{cursor, 0};
  int64_t block_end = block_start + frames;
  while (cursor < events.size() && events[cursor].frame < block_end) ++cursor;
  slice.count = cursor - slice.first;
  return slice;
}
