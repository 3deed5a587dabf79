// One run: the control ports that changed become parameter events at the run's start, the
// MIDI input's events become events at their frames, and synth_process cuts the pieces.
// Audio thread only; nothing here allocates.
//
// The sequence comes from the host and is read defensively: an event whose header or body
// reaches past the sequence's stated size ends the reading; an event before the position
// already reached (out of order, or negative) is applied at that position; one at or beyond
// the run's end after its last frame, so no note-off is lost.
#include <algorithm>
#include <cstring>

#include <lv2/atom/atom.h>

#include "lv2/lv2_synth.h"

namespace {

struct Run {
  Lv2Synth& s;
  int64_t frames;
  int64_t start = 0;  // first frame of the part of the run still to hand on
  int64_t last = 0;   // frame of the latest event taken
  int32_t count = 0;
  bool realtime;
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Hands the synth the frames from `start` up to `end` with the events taken so far.
void hand_on(Run& r, int64_t end) {
  Lv2Synth& s = r.s;
  float* out[2] = {s.out[0] ? s.out[0] + r.start : nullptr, s.out[1] ? s.out[1] + r.start : nullptr};
  const bool render = s.out[0] != nullptr && s.out[1] != nullptr;
  synth_process(s.synth, SynthBlock{render ? out : nullptr, static_cast<int32_t>(end - r.start), s.events, r.count,
                                    r.realtime});
  r.start = end;
  r.count = 0;
}

void take(Run& r, const SynthEvent& ev, int64_t frame) {
  if (r.count == kLv2RunEvents) hand_on(r, frame);
  SynthEvent& e = r.s.events[r.count++];
  e = ev;
  e.frame = static_cast<int32_t>(frame - r.start);
  r.last = frame;
}

// Control ports the host changed since the last run, as changes before the run's first frame.
void take_port_changes(Run& r) {
  Lv2Synth& s = r.s;
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) {
    if (!s.params[i]) continue;
    const float v = *s.params[i];
    if (same_bits(v, s.port_seen[i])) continue;
    s.port_seen[i] = v;
    if (!s.ports_follow_state) take(r, SynthEvent{0, SynthEvent::Kind::param, {}, static_cast<int32_t>(i), v}, 0);
  }
  s.ports_follow_state = false;
}

// Frame of an event inside the run: events before the position reached are applied there,
// events past the end after the last frame. A sequence not stamped in frames (beats need a
// tempo the plug-in does not follow) has every event applied at the run's start.
int64_t event_frame(const Run& r, const LV2_Atom_Sequence& seq, const LV2_Atom_Event& ev) {
  const LV2_URID unit = seq.body.unit;
  if (unit != 0 && unit != r.s.urid.frame_time) return r.last;
  return std::clamp<int64_t>(ev.time.frames, r.last, r.frames);
}

void take_sequence(Run& r, const LV2_Atom_Sequence& seq) {
  if (seq.atom.type != r.s.urid.atom_sequence) return;
  const uint64_t size = seq.atom.size;
  const auto* body = reinterpret_cast<const unsigned char*>(&seq.body);
  uint64_t off = sizeof(LV2_Atom_Sequence_Body);
  while (off + sizeof(LV2_Atom_Event) <= size) {
    const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(body + off);
    const uint64_t room = size - off - sizeof(LV2_Atom_Event);
    if (ev->body.size > room) break;
    if (ev->body.type == r.s.urid.midi_event && ev->body.size > 0) {
      // A missing data byte reads as 0.
      const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
      const uint32_t n = ev->body.size;
      const SynthEvent midi{0, SynthEvent::Kind::midi, {bytes[0], n > 1 ? bytes[1] : uint8_t{0}, n > 2 ? bytes[2] : uint8_t{0}}, 0, 0.0f};
      take(r, midi, event_frame(r, seq, *ev));
    }
    off += (sizeof(LV2_Atom_Event) + ev->body.size + 7u) & ~uint64_t{7};
  }
}

}  // namespace

void lv2_synth_run(Lv2Synth& s, uint32_t frames) {
  // Free-wheeling, or with no word from the host, every change lands at the run's start.
  const bool realtime = s.freewheel != nullptr && !(*s.freewheel > 0.0f);
  Run r{s, frames, 0, 0, 0, realtime};
  take_port_changes(r);
  if (s.midi) take_sequence(r, *s.midi);
  hand_on(r, r.frames);
}
