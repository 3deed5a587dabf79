// Sequencing: song events at their sample frames, and their deltas inside the blocks.
#include <gtest/gtest.h>

#include <vector>

#include "event_schedule.h"
#include "midi_file/smf_reader.h"
#include "midi_file/smf_writer.h"

namespace {

// The deltaFrames of every block, as a sequencer would hand them to processEvents.
std::vector<std::vector<int32_t>> deltas_per_block(const std::vector<int64_t>& frames, int32_t block, int64_t total) {
  std::vector<TimedEvent> events;
  // The three bytes are a note-on used as filler; the frames alone matter here.
  for (int64_t f : frames) events.push_back({f, {0x90, 60, 1}});
  std::vector<std::vector<int32_t>> out;
  // One cursor runs through the whole song: schedule_block moves it past the events it hands out,
  // so the next block carries on from there.
  size_t cursor = 0;
  for (int64_t start = 0; start < total; start += block) {
    // The last block may be shorter: 150 frames in blocks of 64 give 64, 64 and 22.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(block, total - start));
    BlockSlice s = schedule_block(events, cursor, start, n);
    std::vector<int32_t> d;
    for (size_t i = s.first; i < s.first + s.count; ++i) {
      d.push_back(block_delta(events[i], start));
      // The limit is n and not block, so a delta beyond the end of a short last block is caught.
      EXPECT_LT(d.back(), n);
    }
    out.push_back(d);
  }
  // An event left over, or lost between two blocks, would show here.
  EXPECT_EQ(cursor, events.size());
  return out;
}

using Blocks = std::vector<std::vector<int32_t>>;

TEST(EventSchedule, EventsLandOnTheirFrameAcrossBlockBoundaries) {
  struct Case { const char* what; std::vector<int64_t> frames; int32_t block; int64_t total; Blocks want; };
  // A delta is the frame minus the start of its block: with blocks of 512, frame 1023 gives 1023 -
  // 512 = 511, and frame 1024 opens the third block with 0. A block without events still yields an
  // empty list.
  const Case cases[] = {
      {"edges of 512-frame blocks", {0, 511, 512, 513, 1023, 1024}, 512, 1536, {{0, 511}, {0, 1, 511}, {0}}},
      {"an empty block between", {5, 1030}, 512, 1536, {{5}, {}, {6}}},
      {"equal frames keep their order", {7, 7, 7}, 64, 64, {{7, 7, 7}}},
      {"block of one frame", {0, 1, 3}, 1, 4, {{0}, {0}, {}, {0}}},
      {"short last block", {100, 149}, 64, 150, {{}, {36}, {21}}},
  };
  for (const Case& c : cases) EXPECT_EQ(deltas_per_block(c.frames, c.block, c.total), c.want) << c.what;
}

TEST(EventSchedule, SongEventsFollowTheTempoAndReleaseHeldNotesAtTheEnd) {
  SmfTrackWriter t;
  t.tempo(0, 1000000);          // 60 bpm: one quarter note per second
  t.channel(0, 0x90, 60, 100);
  t.channel(48, 0x80, 60, 0);   // released
  t.channel(48, 0x92, 64, 100); // still held when the song ends
  t.channel(96, 0xE2, 0, 64);
  t.end(192);
  // At 96 ticks per quarter and one second per quarter, tick 48 falls at 0.5 s, frame 24000 at 48
  // kHz, and tick 192 at frame 96000.
  std::vector<uint8_t> file = smf_file(0, 96, {t});
  SmfSong song;
  ASSERT_EQ(smf_parse(file.data(), file.size(), song).status, SmfStatus::ok);
  SongEvents ev = song_events(song, 48000);
  EXPECT_EQ(ev.end_frame, 96000);  // two seconds: the end of track, not the last event
  struct Want { int64_t frame; uint8_t b0, b1, b2; };
  // The last entry is an all-notes-off (controller 123) added at the end frame. It goes to the
  // channel of 0x92, whose note is still held; the channel of 0x90 gets none, as its note was
  // released. The two events at frame 24000 keep their order from the file.
  const Want want[] = {{0, 0x90, 60, 100}, {24000, 0x80, 60, 0}, {24000, 0x92, 64, 100},
                       {48000, 0xE2, 0, 64}, {96000, 0xB2, 123, 0}};
  ASSERT_EQ(ev.events.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev.events[i].frame, want[i].frame);
    EXPECT_EQ(ev.events[i].bytes[0], want[i].b0);
    EXPECT_EQ(ev.events[i].bytes[1], want[i].b1);
    EXPECT_EQ(ev.events[i].bytes[2], want[i].b2);
  }
}

}  // namespace
