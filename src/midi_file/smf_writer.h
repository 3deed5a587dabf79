// Writes Standard MIDI Files: used by the example generator and by tests that build songs.
#pragma once

#include <cstdint>
#include <vector>

// One MTrk chunk's events, added in order of non-decreasing tick. Channel messages use
// running status: a status byte is written only when it differs from the previous one.
struct SmfTrackWriter {
  std::vector<uint8_t> body;
  int64_t tick = 0;
  uint8_t running = 0;

  void channel(int64_t at, uint8_t status, uint8_t data1, uint8_t data2 = 0);
  void meta(int64_t at, uint8_t type, const std::vector<uint8_t>& data);
  void tempo(int64_t at, uint32_t us_per_quarter);
  void end(int64_t at);  // the end-of-track meta event; add it last
};

// Appends a variable-length quantity (values up to 0x0FFFFFFF).
void smf_put_vlq(std::vector<uint8_t>& out, uint32_t value);

// The whole file: MThd with the format, the track count and ticks per quarter note, then
// one MTrk chunk per track.
std::vector<uint8_t> smf_file(int format, int ppq, const std::vector<SmfTrackWriter>& tracks);
