// One run: changed control ports first, then the frames in pieces cut at the MIDI events of
// the input sequence and at block_size, each event applied to its channel's state and passed
// to the engine between pieces, as the VST 2 module applies its queue. Audio thread only;
// nothing here allocates.
//
// The sequence comes from the host and is read defensively: an event whose header or body
// reaches past the sequence's stated size ends the reading; an event before the position
// already reached (out of order, or negative) is applied at that position; one at or beyond
// the run's end after its last frame, so no note-off is lost.
#include <algorithm>
#include <cstring>

#include <lv2/atom/atom.h>

#include "lv2/lv2_synth.h"
#include "synth/channel_message.h"
#include "synth/front_end.h"
#include "synth/synth_api.h"

namespace {

struct Run {
  Lv2Synth& s;
  int64_t frames;
  int64_t pos = 0;
  bool render;
  int32_t bits = 0;
};

// Renders from the current position up to `end`, in pieces of at most block_size frames.
void render_to(Run& r, int64_t end) {
  Lv2Synth& s = r.s;
  while (r.pos < end) {
    const int64_t n = std::min<int64_t>(std::max(s.core.block_size, 1), end - r.pos);
    // Patch changes reach the engine through the hand-over at this call; nothing prepares
    // the engine anew while the instance runs, so the render side never has to wait.
    if (r.render) {
      float* out[2] = {s.out[0] + r.pos, s.out[1] + r.pos};
      enter_render(s.exclusion);
      r.bits |= core_render(s.core, nullptr, out, static_cast<int32_t>(n));
      leave_render(s.exclusion);
    }
    r.pos += n;
  }
}

// A missing data byte reads as 0.
int32_t apply_midi(Lv2Synth& s, const uint8_t* bytes, uint32_t size) {
  return channel_message(s.core, bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
}

// Frame of an event inside the run: events before the position reached are applied there,
// events past the end after the last frame. A sequence not stamped in frames (beats need a
// tempo the plug-in does not follow) has every event applied at the run's start.
int64_t event_frame(const Run& r, const LV2_Atom_Sequence& seq, const LV2_Atom_Event& ev) {
  const LV2_URID unit = seq.body.unit;
  if (unit != 0 && unit != r.s.urid.frame_time) return r.pos;
  return std::clamp<int64_t>(ev.time.frames, r.pos, r.frames);
}

void play_sequence(Run& r, const LV2_Atom_Sequence& seq) {
  if (seq.atom.type != r.s.urid.atom_sequence) return;
  const uint64_t size = seq.atom.size;
  const auto* body = reinterpret_cast<const unsigned char*>(&seq.body);
  uint64_t off = sizeof(LV2_Atom_Sequence_Body);
  while (off + sizeof(LV2_Atom_Event) <= size) {
    const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(body + off);
    const uint64_t room = size - off - sizeof(LV2_Atom_Event);
    if (ev->body.size > room) break;
    if (ev->body.type == r.s.urid.midi_event && ev->body.size > 0) {
      render_to(r, event_frame(r, seq, *ev));
      r.bits |= apply_midi(r.s, reinterpret_cast<const uint8_t*>(ev + 1), ev->body.size);
    }
    off += (sizeof(LV2_Atom_Event) + ev->body.size + 7u) & ~uint64_t{7};
  }
}

}  // namespace

void lv2_synth_run(Lv2Synth& s, uint32_t frames) {
  lv2_apply_port_changes(s);
  Run r{s, frames, 0, s.out[0] != nullptr && s.out[1] != nullptr};
  if (s.midi) play_sequence(r, *s.midi);
  render_to(r, r.frames);
  tell_editor(s.core, r.bits);
}

void lv2_synth_deactivate(Lv2Synth& s) {
  for (int ch = 0; ch < kMidiChannels; ++ch) channel_message(s.core, static_cast<uint8_t>(0xB0 | ch), 123, 0);
}
