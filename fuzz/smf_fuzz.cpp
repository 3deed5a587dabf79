// libFuzzer target for the MIDI file reader, the tempo map and the sequencer's event list:
// any bytes must parse or be refused without a fault, and an accepted song must come out
// in order.
#include <cstddef>
#include <cstdint>

#include "event_schedule.h"
#include "midi_file/smf_reader.h"
#include "midi_file/tempo_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmfSong song;
  // A smaller event cap than the tool's keeps each run's memory within libFuzzer's limit.
  SmfResult r = smf_parse(data, size, song, {.max_events = 1'000'000});
  if (r.status != SmfStatus::ok) {
    if (r.offset > size) __builtin_trap();
    return 0;
  }
  for (size_t i = 1; i < song.events.size(); ++i) {
    const SmfEvent& a = song.events[i - 1];
    const SmfEvent& b = song.events[i];
    if (a.tick > b.tick || (a.tick == b.tick && a.track > b.track)) __builtin_trap();
  }
  for (int64_t rate : {int64_t{44100}, int64_t{192000}}) {
    SongEvents ev = song_events(song, rate);
    for (size_t i = 1; i < ev.events.size(); ++i)
      if (ev.events[i - 1].frame > ev.events[i].frame) __builtin_trap();
    if (!ev.events.empty() && ev.events.back().frame > ev.end_frame) __builtin_trap();
  }
  return 0;
}
