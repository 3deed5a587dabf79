/*
 * Builds a Standard MIDI File in memory. Each track writer turns absolute ticks into deltas
 * against the last tick it kept and appends the bytes to its body; smf_file then wraps the
 * finished bodies in chunks whose lengths come from their sizes. It adds no end-of-track event, so
 * the caller must end each track first.
 */
#include "midi_file/smf_writer.h"

namespace {

void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  // Highest byte first: 480 in two bytes gives 01 E0.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_id(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

void smf_put_vlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[4];
  int n = 0;
  // Runs at least once, so 0 still yields one byte. 480 splits into 0x60 and 0x03, lowest first,
  // and goes out reversed as 83 60.
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value != 0 && n < 4);
  for (int i = n - 1; i >= 0; --i) out.push_back(groups[i] | (i > 0 ? 0x80 : 0));
}

void SmfTrackWriter::channel(int64_t at, uint8_t status, uint8_t data1, uint8_t data2) {
  smf_put_vlq(body, static_cast<uint32_t>(at - tick));
  tick = at;
  // Running starts at 0, which no channel status equals, so a track's first message carries its
  // status.
  if (status != running) body.push_back(status);
  running = status;
  body.push_back(data1);
  uint8_t kind = status & 0xF0;
  if (kind != 0xC0 && kind != 0xD0) body.push_back(data2);
}

void SmfTrackWriter::meta(int64_t at, uint8_t type, const std::vector<uint8_t>& data) {
  smf_put_vlq(body, static_cast<uint32_t>(at - tick));
  tick = at;
  body.push_back(0xFF);
  body.push_back(type);
  smf_put_vlq(body, static_cast<uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  running = 0;  // the file format cancels running status after a meta event
}

void SmfTrackWriter::tempo(int64_t at, uint32_t us_per_quarter) {
  meta(at, 0x51, {static_cast<uint8_t>(us_per_quarter >> 16), static_cast<uint8_t>(us_per_quarter >> 8),
                  static_cast<uint8_t>(us_per_quarter)});
}

void SmfTrackWriter::end(int64_t at) { meta(at, 0x2F, {}); }

std::vector<uint8_t> smf_file(int format, int ppq, const std::vector<SmfTrackWriter>& tracks) {
  std::vector<uint8_t> out;
  put_id(out, "MThd");
  put_be(out, 6, 4);
  put_be(out, static_cast<uint32_t>(format), 2);
  put_be(out, static_cast<uint32_t>(tracks.size()), 2);
  put_be(out, static_cast<uint32_t>(ppq), 2);
  for (const SmfTrackWriter& t : tracks) {
    put_id(out, "MTrk");
    put_be(out, static_cast<uint32_t>(t.body.size()), 4);
    out.insert(out.end(), t.body.begin(), t.body.end());
  }
  return out;
}
