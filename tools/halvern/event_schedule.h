// The sequencer side of rendering: the song's events as MIDI messages at sample frames,
// and the cut of that list into the blocks the plug-in is asked to render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SmfSong;

// One MIDI channel message at its absolute sample frame.
struct TimedEvent {
  int64_t frame;
  uint8_t bytes[3];
};

struct SongEvents {
  std::vector<TimedEvent> events;  // by frame, in the merged order of the song
  int64_t end_frame = 0;           // the song's end: its last event or its latest end of track
};

// Every channel message of the song at its frame, at `rate` frames per second. Notes still
// held at the song's end are released there with All Notes Off (CC 123) on their channel,
// as a sequencer does when its transport stops, so that the tail can fade out.
SongEvents song_events(const SmfSong& song, int64_t rate);

// The events of one block [block_start, block_start + frames): those from `cursor` on whose
// frame lies before the block's end. `cursor` moves past them. An event whose frame already
// lies behind block_start (it cannot, for a sorted list) would be sent at delta 0.
struct BlockSlice {
  size_t first;
  size_t count;
};
BlockSlice schedule_block(const std::vector<TimedEvent>& events, size_t& cursor,
                          int64_t block_start, int32_t frames);

// The delta of an event inside the block that starts at block_start.
inline int32_t block_delta(const TimedEvent& e, int64_t block_start) {
  return e.frame > block_start ? static_cast<int32_t>(e.frame - block_start) : 0;
}
