#include "midi_file/smf_reader.h"

#include <algorithm>

namespace {

// A cursor over the file that never reads past `end`. Every take_* reports whether the
// bytes were there; the caller turns a false into `truncated` at `pos`.
struct ByteCursor {
  const uint8_t* data;
  size_t pos;
  size_t end;

  size_t left() const { return end - pos; }

  bool take_u8(uint8_t& out) {
    if (left() < 1) return false;
    out = data[pos++];
    return true;
  }

  bool take_be(int bytes, uint32_t& out) {
    if (left() < static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i) out = (out << 8) | data[pos++];
    return true;
  }

  bool skip(size_t n) {
    if (left() < n) return false;
    pos += n;
    return true;
  }
};

constexpr SmfResult kOk{SmfStatus::ok, 0};

SmfResult fail(SmfStatus status, size_t offset) { return {status, offset}; }

// A variable-length quantity: seven bits per byte, most significant first, at most four
// bytes (so at most 0x0FFFFFFF), as every MIDI file writes delta times and lengths.
SmfResult take_vlq(ByteCursor& c, uint32_t& out) {
  size_t start = c.pos;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!c.take_u8(b)) return fail(SmfStatus::truncated, c.pos);
    out = (out << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return kOk;
  }
  return fail(SmfStatus::bad_event, start);
}

bool matches(const uint8_t* at, const char* id) { return std::equal(at, at + 4, id); }

// Data bytes per channel message, by the high nibble of its status byte.
int channel_data_bytes(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

struct TrackReader {
  ByteCursor c;
  uint32_t track;
  SmfSong& song;
  const SmfLimits& limits;
  int64_t tick = 0;
  uint8_t running = 0;  // last channel status, for running status

  SmfResult room_for_one_more() const {
    if (song.events.size() + song.tempos.size() >= limits.max_events)
      return fail(SmfStatus::too_many_events, c.pos);
    return kOk;
  }

  // Meta event after its 0xFF: tempo goes into the map, end of track stops the track,
  // everything else (texts, key and time signatures, markers) is skipped.
  SmfResult meta(bool& end_of_track) {
    uint8_t type;
    if (!c.take_u8(type)) return fail(SmfStatus::truncated, c.pos);
    uint32_t len;
    if (SmfResult r = take_vlq(c, len); r.status != SmfStatus::ok) return r;
    if (c.left() < len) return fail(SmfStatus::truncated, c.pos);
    const uint8_t* body = c.data + c.pos;
    if (type == 0x2F) end_of_track = true;
    // A tempo of 0 would put the rest of the song at one instant; such an event is skipped.
    if (type == 0x51 && len >= 3) {
      uint32_t us = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
      if (us > 0) {
        if (SmfResult r = room_for_one_more(); r.status != SmfStatus::ok) return r;
        song.tempos.push_back({tick, us});
      }
    }
    c.pos += len;
    return kOk;
  }

  SmfResult channel(uint8_t first) {
    uint8_t status;
    if (first & 0x80) {
      status = first;
      running = first;
      ++c.pos;
    } else if (running != 0) {
      status = running;  // running status: the first byte is already data
    } else {
      return fail(SmfStatus::bad_event, c.pos);
    }
    uint8_t d[2] = {0, 0};
    for (int i = 0; i < channel_data_bytes(status); ++i) {
      size_t at = c.pos;
      if (!c.take_u8(d[i])) return fail(SmfStatus::truncated, at);
      if (d[i] & 0x80) return fail(SmfStatus::bad_event, at);
    }
    if (SmfResult r = room_for_one_more(); r.status != SmfStatus::ok) return r;
    song.events.push_back({tick, track, status, d[0], d[1]});
    return kOk;
  }

  SmfResult event(bool& end_of_track) {
    uint8_t first = c.data[c.pos];
    if (first == 0xFF) {
      ++c.pos;
      return meta(end_of_track);
    }
    if (first == 0xF0 || first == 0xF7) {  // SysEx and escaped bytes: skipped whole
      ++c.pos;
      uint32_t len;
      if (SmfResult r = take_vlq(c, len); r.status != SmfStatus::ok) return r;
      if (!c.skip(len)) return fail(SmfStatus::truncated, c.pos);
      return kOk;
    }
    if (first > 0xF0) return fail(SmfStatus::bad_event, c.pos);  // real-time bytes have no place here
    return channel(first);
  }

  // Events up to the end-of-track meta event or the end of the chunk, whichever comes
  // first; a chunk that ends cleanly between events without the meta event is accepted.
  SmfResult run() {
    bool end_of_track = false;
    while (!end_of_track && c.left() > 0) {
      uint32_t delta;
      if (SmfResult r = take_vlq(c, delta); r.status != SmfStatus::ok) return r;
      tick += delta;
      if (tick > limits.max_tick) return fail(SmfStatus::too_long, c.pos);
      if (c.left() == 0) return fail(SmfStatus::truncated, c.pos);
      if (SmfResult r = event(end_of_track); r.status != SmfStatus::ok) return r;
    }
    song.end_tick = std::max(song.end_tick, tick);
    return kOk;
  }
};

SmfResult read_division(uint32_t division, SmfSong& song, size_t offset) {
  if (division & 0x8000) {
    int fps = -static_cast<int8_t>(division >> 8);
    int tpf = static_cast<int>(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0)
      return fail(SmfStatus::bad_header, offset);
    song.smpte_fps = fps;
    song.ticks_per_frame = tpf;
  } else {
    if (division == 0) return fail(SmfStatus::bad_header, offset);
    song.ppq = static_cast<int32_t>(division);
  }
  return kOk;
}

SmfResult read_header(ByteCursor& c, SmfSong& song, uint32_t& announced_tracks) {
  if (c.left() < 4 || !matches(c.data, "MThd")) return fail(SmfStatus::not_smf, 0);
  c.pos = 4;
  uint32_t len = 0, format = 0, tracks = 0, division = 0;
  if (!c.take_be(4, len)) return fail(SmfStatus::truncated, c.pos);
  if (len < 6) return fail(SmfStatus::bad_header, 4);
  if (c.left() < len) return fail(SmfStatus::truncated, c.pos);
  size_t body_end = c.pos + len;
  c.take_be(2, format);
  c.take_be(2, tracks);
  c.take_be(2, division);
  if (format == 2) return fail(SmfStatus::format2, 8);
  if (format > 2) return fail(SmfStatus::bad_header, 8);
  if (tracks == 0) return fail(SmfStatus::bad_header, 10);
  if (SmfResult r = read_division(division, song, 12); r.status != SmfStatus::ok) return r;
  song.format = static_cast<int32_t>(format);
  announced_tracks = tracks;
  c.pos = body_end;  // a longer header carries fields this reader does not know
  return kOk;
}

}  // namespace

SmfResult smf_parse(const uint8_t* data, size_t size, SmfSong& song, const SmfLimits& limits) {
  song = SmfSong{};
  ByteCursor c{data, 0, size};
  uint32_t announced = 0;
  if (SmfResult r = read_header(c, song, announced); r.status != SmfStatus::ok) return r;

  // Chunks other than MTrk are skipped by their length, as the file format asks.
  uint32_t read = 0;
  while (read < announced) {
    size_t chunk_at = c.pos;
    if (c.left() < 8) return fail(SmfStatus::truncated, chunk_at);
    bool is_track = matches(c.data + c.pos, "MTrk");
    c.pos += 4;
    uint32_t len = 0;
    c.take_be(4, len);
    if (c.left() < len) return fail(SmfStatus::truncated, chunk_at);
    if (is_track) {
      TrackReader t{{data, c.pos, c.pos + len}, read, song, limits};
      if (SmfResult r = t.run(); r.status != SmfStatus::ok) return r;
      ++read;
    }
    c.pos += len;
  }
  song.track_count = static_cast<int32_t>(read);

  // Tracks were read one after another, so a stable sort by tick alone leaves equal ticks
  // in track order and, within a track, in file order.
  auto by_tick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
  std::stable_sort(song.events.begin(), song.events.end(), by_tick);
  std::stable_sort(song.tempos.begin(), song.tempos.end(), by_tick);
  return kOk;
}

const char* smf_status_text(SmfStatus status) {
  switch (status) {
    case SmfStatus::ok: return "no error";
    case SmfStatus::not_smf: return "not a Standard MIDI File (no MThd header)";
    case SmfStatus::truncated: return "the file is truncated";
    case SmfStatus::bad_header: return "the MIDI file header is invalid";
    case SmfStatus::format2:
      return "format 2 MIDI files (independent patterns) cannot be rendered; save it as format 0 or 1";
    case SmfStatus::bad_event: return "invalid track event";
    case SmfStatus::too_many_events: return "too many events";
    case SmfStatus::too_long: return "the song's time stamps are absurdly large";
  }
  return "unknown error";
}
