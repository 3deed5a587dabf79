// The MIDI file reader: what it takes from a well-formed file, and how it refuses broken ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_file/smf_reader.h"
#include "midi_file/smf_writer.h"
#include "midi_file/tempo_map.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Format and track count get one byte each, so values above 255 are cut. The division uses both
// bytes, which lets it carry a frame rate: 25 frames of 40 ticks is 0xE728, stored as E7 28.
Bytes header(int format, int tracks, int division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
}

// Only the low 16 bits of the length are written, so a body must stay below 65536 bytes. No
// end-of-track event is added; a body that needs one appends kEnd, and the broken cases leave it
// off on purpose.
Bytes track(const Bytes& body) {
  Bytes out = {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

SmfResult parse(const Bytes& b, SmfSong& song, const SmfLimits& limits = {}) {
  return smf_parse(b.data(), b.size(), song, limits);
}

// Delta 0, then the end-of-track meta event with length 0, so it adds no time to the track.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

TEST(SmfReader, RunningStatusCarriesOverDataBytesAndMetaEvents) {
  // Note on C, then E and G by running status, a text meta event, then more running status.
  Bytes body = {0x00, 0x90, 60, 100, 0x00, 64, 90, 0x10, 67, 80, 0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                0x05, 60, 0, 0x00, 0xC3, 7, 0x00, 9};
  body.insert(body.end(), kEnd.begin(), kEnd.end());
  SmfSong song;
  ASSERT_EQ(parse(cat({header(0, 1, 96), track(body)}), song).status, SmfStatus::ok);
  struct Want { int64_t tick; uint8_t status, d1, d2; };
  // The deltas sum to 0, 0, 16 and 21. The text event yields no entry, and 60, 0 after it still
  // reads as a 0x90 message, kept as a note on with velocity 0. Status 0xC3 takes one data byte,
  // so data2 is 0 and the trailing 9 is a message of its own.
  const Want want[] = {{0, 0x90, 60, 100}, {0, 0x90, 64, 90}, {16, 0x90, 67, 80},
                       {21, 0x90, 60, 0},  {21, 0xC3, 7, 0},  {21, 0xC3, 9, 0}};
  // Sizes must match before the loop, which indexes want by the song's event count.
  ASSERT_EQ(song.events.size(), std::size(want));
  for (size_t i = 0; i < song.events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(song.events[i].tick, want[i].tick);
    EXPECT_EQ(song.events[i].status, want[i].status);
    EXPECT_EQ(song.events[i].data1, want[i].d1);
    EXPECT_EQ(song.events[i].data2, want[i].d2);
  }
  EXPECT_EQ(song.ppq, 96);
  EXPECT_EQ(song.end_tick, 21);
}

TEST(SmfReader, Format1TracksMergeByTickThenTrackThenFileOrder) {
  SmfTrackWriter a, b;
  // Ticks given to the writer are absolute, so the two calls with 10 fall on the same tick. The
  // first data byte serves as a label that shows the merged order.
  a.channel(0, 0x90, 1, 1);
  a.channel(10, 0x90, 2, 1);
  a.channel(10, 0x90, 3, 1);
  a.end(40);
  b.channel(0, 0x91, 4, 1);
  b.channel(5, 0x91, 5, 1);
  b.channel(10, 0x91, 6, 1);
  b.end(12);
  Bytes file = smf_file(1, 480, {a, b});
  SmfSong song;
  ASSERT_EQ(parse(file, song).status, SmfStatus::ok);
  std::vector<int> order;
  for (const SmfEvent& e : song.events) order.push_back(e.data1);
  // At tick 10 both events of the first track, 2 and 3, come before 6 of the second, although 5 at
  // tick 5 has already been taken from the second.
  EXPECT_EQ(order, (std::vector<int>{1, 4, 5, 2, 3, 6}));
  EXPECT_EQ(song.track_count, 2);
  EXPECT_EQ(song.end_tick, 40);  // the longest track sets the song's end
}

TEST(SmfReader, SkipsSysExUnknownChunksAndEverythingAfterEndOfTrack) {
  // The first event is a SysEx of three bytes whose closing F7 belongs to its payload; the next is
  // an F7 event with one byte. Reading either length wrongly would lose the note that follows.
  Bytes body = {0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0xF7, 0x01, 0x00, 0x00, 0x90, 60, 1};
  body.insert(body.end(), kEnd.begin(), kEnd.end());
  body.insert(body.end(), {0x00, 0x90, 61, 1});  // after the end: not part of the track
  // Stands before the track and must not count as the one track announced. Its odd length of 3 is
  // followed directly by the next chunk, with no padding.
  Bytes alien = {'X', 'Y', 'Z', 'W', 0, 0, 0, 3, 1, 2, 3};
  SmfSong song;
  ASSERT_EQ(parse(cat({header(1, 1, 96), alien, track(body)}), song).status, SmfStatus::ok);
  ASSERT_EQ(song.events.size(), 1u);
  EXPECT_EQ(song.events[0].data1, 60);
}

TEST(SmfReader, TempoChangesGiveExactFrames) {
  SmfTrackWriter t;
  t.tempo(0, 500000);   // 120 bpm
  t.tempo(960, 250000); // 240 bpm after two beats (1 s)
  t.channel(1440, 0x90, 60, 1);
  t.end(1440);
  SmfSong song;
  ASSERT_EQ(parse(smf_file(0, 480, {t}), song).status, SmfStatus::ok);
  ASSERT_EQ(song.tempos.size(), 2u);
  TempoMap map = tempo_map_build(song, 44100);
  struct Case { int64_t tick, frame; };
  // Past tick 960 a beat lasts 0.25 s, so 1440 is 44100 + 11025 = 55125. One tick more adds 22.97
  // frames, and 55147.97 rounds to 55148.
  const Case cases[] = {{0, 0}, {480, 22050}, {960, 44100}, {1440, 55125}, {1441, 55148}};
  for (const Case& c : cases) EXPECT_EQ(tempo_map_frame(map, c.tick), c.frame) << c.tick;
}

TEST(SmfReader, NoTempoMeansHundredTwentyBeatsPerMinute) {
  SmfTrackWriter t;
  t.channel(96, 0x90, 60, 1);
  SmfSong song;
  ASSERT_EQ(parse(smf_file(0, 96, {t}), song).status, SmfStatus::ok);
  // 96 ticks at 96 per beat are one beat, 0.5 s at the default tempo.
  EXPECT_EQ(tempo_map_frame(tempo_map_build(song, 48000), 96), 24000);
}

TEST(SmfReader, SmpteDivisionCountsTicksPerSecond) {
  struct Case { int fps; int tpf; int64_t tick; int64_t frame; };
  // Ticks per second are frames times ticks per frame: 25 × 40 = 1000, so tick 1000 is one second.
  // Rate 29 means 29.97, which makes 2997 ticks one second; a plain 29 would give frame 45575.
  const Case cases[] = {{25, 40, 1000, 44100}, {24, 10, 120, 22050}, {29, 100, 2997, 44100}, {30, 2, 30, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    // The high byte is the negated frame rate in two's complement, and its set top bit marks the
    // division as SMPTE.
    int division = ((256 - c.fps) << 8) | c.tpf;
    SmfSong song;
    ASSERT_EQ(parse(cat({header(0, 1, division), track(kEnd)}), song).status, SmfStatus::ok);
    EXPECT_EQ(tempo_map_frame(tempo_map_build(song, 44100), c.tick), c.frame);
  }
}

TEST(SmfReader, BrokenAndHostileFilesAreRefusedWithTheirReason) {
  const Bytes ok_track = track(kEnd);
  // With this length an end position summed in 32 bits would wrap round to a small value and seem
  // to fit.
  Bytes huge_track = {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  Bytes huge_alien = {'J', 'U', 'N', 'K', 0x7F, 0xFF, 0xFF, 0xFF, 0x00};
  struct Case { const char* what; Bytes bytes; SmfStatus want; };
  // The status tells what went wrong first. A file without the MThd id is not_smf, even when
  // empty; bytes running out after it are truncated; bytes that are there but not allowed are
  // bad_header or bad_event. A variable-length number may take four bytes, so a fourth byte with
  // its top bit set is bad_event, not truncated.
  const Case cases[] = {
      {"empty file", {}, SmfStatus::not_smf},
      {"a RIFF file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, SmfStatus::not_smf},
      {"header id only", {'M', 'T', 'h', 'd'}, SmfStatus::truncated},
      {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, SmfStatus::truncated},
      {"header length 5", {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0}, SmfStatus::bad_header},
      {"format 2", cat({header(2, 1, 96), ok_track}), SmfStatus::format2},
      {"format 7", cat({header(7, 1, 96), ok_track}), SmfStatus::bad_header},
      {"no tracks", header(1, 0, 96), SmfStatus::bad_header},
      {"division 0", cat({header(0, 1, 0), ok_track}), SmfStatus::bad_header},
      {"23 frames per second", cat({header(0, 1, ((256 - 23) << 8) | 4), ok_track}), SmfStatus::bad_header},
      {"fewer tracks than announced", cat({header(1, 2, 96), ok_track}), SmfStatus::truncated},
      {"track length past the end", cat({header(0, 1, 96), huge_track}), SmfStatus::truncated},
      {"unknown chunk past the end", cat({header(0, 1, 96), huge_alien}), SmfStatus::truncated},
      {"five-byte delta", cat({header(0, 1, 96), track({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 1, 1})}),
       SmfStatus::bad_event},
      {"delta cut by the chunk end", cat({header(0, 1, 96), track({0x00, 0x90, 1, 1, 0x81})}), SmfStatus::truncated},
      {"delta with no event", cat({header(0, 1, 96), track({0x00, 0x90, 1, 1, 0x00})}), SmfStatus::truncated},
      {"data byte before any status", cat({header(0, 1, 96), track({0x00, 0x40, 0x40})}), SmfStatus::bad_event},
      {"real-time byte in a track", cat({header(0, 1, 96), track({0x00, 0xF8})}), SmfStatus::bad_event},
      {"status byte inside a message", cat({header(0, 1, 96), track({0x00, 0x90, 60, 0x90})}), SmfStatus::bad_event},
      {"note cut by the chunk end", cat({header(0, 1, 96), track({0x00, 0x90, 60})}), SmfStatus::truncated},
      {"meta length past the chunk", cat({header(0, 1, 96), track({0x00, 0xFF, 0x01, 0x20, 'a'})}), SmfStatus::truncated},
      {"meta length of five bytes",
       cat({header(0, 1, 96), track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}), SmfStatus::bad_event},
      {"sysex length past the chunk", cat({header(0, 1, 96), track({0x00, 0xF0, 0x7F, 0x01})}), SmfStatus::truncated},
      {"meta type cut off", cat({header(0, 1, 96), track({0x00, 0xFF})}), SmfStatus::truncated},
  };
  for (const Case& c : cases) {
    SmfSong song;
    SmfResult r = parse(c.bytes, song);
    EXPECT_EQ(r.status, c.want) << c.what;
    // The offset may equal the size, where the data ran out, but never point past it; for the
    // empty file it must be 0.
    EXPECT_LE(r.offset, c.bytes.size()) << c.what;
  }
}

TEST(SmfReader, CapsOnEventsAndTicksStopHostileFiles) {
  SmfTrackWriter many;
  for (int i = 0; i < 100; ++i) many.channel(i, 0x90, 60, 1);
  SmfSong song;
  // The cap is inclusive: 100 events fail at 99 and pass at 100. The same song object is used
  // again after the refusal, so a failed parse must not spoil the next.
  EXPECT_EQ(parse(smf_file(0, 96, {many}), song, {.max_events = 99}).status, SmfStatus::too_many_events);
  EXPECT_EQ(parse(smf_file(0, 96, {many}), song, {.max_events = 100}).status, SmfStatus::ok);

  SmfTrackWriter far;
  // 0x0FFFFFFF is the largest delta four bytes can hold, so each note is one such step after the
  // last. The cap of three steps below is passed by the fourth note.
  for (int64_t i = 1; i <= 4; ++i) far.channel(i * 0x0FFFFFFF, 0x90, 60, 1);
  EXPECT_EQ(parse(smf_file(0, 96, {far}), song, {.max_tick = 3 * int64_t{0x0FFFFFFF}}).status, SmfStatus::too_long);
  // Has to be the last parse, since the frame check reads the song it fills.
  EXPECT_EQ(parse(smf_file(0, 96, {far}), song).status, SmfStatus::ok);
  // Frames of far-away ticks are exact as well: 4 × 0x0FFFFFFF ticks at 96 per half second.
  EXPECT_EQ(tempo_map_frame(tempo_map_build(song, 44100), song.end_tick), int64_t{246625074281});
}

}  // namespace
