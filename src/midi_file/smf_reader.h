// Standard MIDI File reader: turns the bytes of a .mid file into one list of channel
// events merged over all tracks, plus the tempo changes, with the timing still in ticks.
//
// The bytes come from outside, so every read is bounded by the buffer, every length is
// checked before it is used, and the amount of memory is capped by kSmfMaxEvents: a broken
// or hostile file gives an SmfStatus and the byte offset where reading stopped, never a
// crash or an unbounded allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One channel message (note, pressure, controller, program, bend) at its absolute tick.
struct SmfEvent {
  int64_t tick;
  uint32_t track;   // index of the MTrk chunk it came from, counted from 0
  uint8_t status;   // 0x80 ... 0xEF, channel in the low four bits
  uint8_t data1;
  uint8_t data2;    // 0 for the one-byte messages (program change, channel pressure)
};

// A set-tempo meta event: microseconds per quarter note from `tick` on.
struct SmfTempo {
  int64_t tick;
  uint32_t us_per_quarter;
};

struct SmfSong {
  int32_t format = 0;           // 0 or 1
  int32_t track_count = 0;      // MTrk chunks read
  int32_t ppq = 0;              // ticks per quarter note; 0 when the division is SMPTE
  int32_t smpte_fps = 0;        // 24, 25, 29 (meaning 29.97) or 30 when the division is SMPTE
  int32_t ticks_per_frame = 0;  // SMPTE subdivision of one frame
  int64_t end_tick = 0;         // the latest end of any track
  std::vector<SmfEvent> events; // by tick, then track, then order in the file
  std::vector<SmfTempo> tempos; // by tick, then track, then order in the file
};

enum class SmfStatus {
  ok,
  not_smf,          // the file does not begin with an MThd chunk
  truncated,        // a chunk, an event or a length runs past the end of the file
  bad_header,       // header values that no MIDI file carries
  format2,          // independent sequential patterns: there is no single timeline to render
  bad_event,        // a byte sequence that is no valid track event
  too_many_events,  // more events and tempo changes than the limit
  too_long,         // ticks beyond the limit
};

// Caps that keep a hostile file from taking unbounded memory or time.
inline constexpr size_t kSmfMaxEvents = 10'000'000;
inline constexpr int64_t kSmfMaxTick = int64_t{1} << 48;

struct SmfLimits {
  size_t max_events = kSmfMaxEvents;  // channel events and tempo changes together
  int64_t max_tick = kSmfMaxTick;
};

struct SmfResult {
  SmfStatus status;
  size_t offset;  // byte in the file where reading stopped with the error
};

// Reads a whole file held in memory. On success the song is filled; on failure its
// contents are unspecified.
SmfResult smf_parse(const uint8_t* data, size_t size, SmfSong& song, const SmfLimits& limits = {});

// A short English text for the status, without the offset.
const char* smf_status_text(SmfStatus status);
