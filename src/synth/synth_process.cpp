// One block: the frames in pieces cut at the events and at the prepared block size, each
// event applied between two pieces (a MIDI message to its channel's state and the engine, a
// parameter change to the control side). The one piece-cutting loop of every front end.
// Audio thread; in a real-time block nothing here allocates, waits or builds.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "synth/channel_message.h"
#include "synth/front_end.h"
#include "facade/synth.h"
#include "synth/synth_api.h"
#include "synth/synth_instance.h"

namespace {

struct Run {
  Synth& s;
  const SynthBlock& b;
  bool render;
  int32_t pos = 0;
  int32_t bits = 0;
  bool controllers = false;  // a controller that edits the patch moved
};

// A host that hands no buffers (or a null channel) gets its events applied but nothing
// rendered: the engine would write through the null pointers.
bool outputs_usable(const SynthBlock& b, int count) {
  if (b.outputs == nullptr) return false;
  for (int i = 0; i < count; ++i)
    if (b.outputs[i] == nullptr) return false;
  return true;
}

void render_piece(Run& r, int32_t n) {
  Synth& s = r.s;
  const int outs = s.info.num_outputs;
  float* out[kMaxAudioChannels];
  for (int i = 0; i < outs; ++i) out[i] = r.b.outputs[i] + r.pos;
  // A preparation is in progress: this piece stays silent rather than wait for it.
  if (s.exclusion.editing.load()) {
    for (int i = 0; i < outs; ++i) std::memset(out[i], 0, sizeof(float) * static_cast<size_t>(n));
    return;
  }
  enter_render(s.exclusion);
  r.bits |= core_render(s.core, nullptr, out, n);
  leave_render(s.exclusion);
}

void render_to(Run& r, int32_t end) {
  while (r.pos < end) {
    const int32_t piece = std::atomic_ref<int32_t>(r.s.core.block_size).load();
    const int32_t n = std::min(std::max(piece, 1), end - r.pos);
    if (r.render) render_piece(r, n);
    r.pos += n;
  }
}

// Controllers 1 and 20 … 26 change the patch on the audio side (synth/handover.h).
bool edits_patch(uint8_t status, uint8_t number) {
  return (status & 0xF0) == 0xB0 && (number == 1 || (number >= 20 && number <= 26));
}

void apply(Run& r, const SynthEvent& ev) {
  if (ev.kind == SynthEvent::Kind::param) {
    synth_set_param(&r.s, ev.param, ev.value);
    return;
  }
  r.bits |= channel_message(r.s.core, ev.midi[0], ev.midi[1], ev.midi[2]);
  r.controllers = r.controllers || edits_patch(ev.midi[0], ev.midi[1] & 0x7F);
}

// The readers' snapshot follows what the controllers changed: at once when rendering
// offline, through the control thread in real time.
void follow_controllers(Synth& s) {
  if (hands_off(s)) {
    control_controllers_moved(s);
    return;
  }
  ControlScope hold(s.exclusion);
  core_take_controllers(s.core);
  control_publish(s);
}

}  // namespace

void synth_process(Synth* s, const SynthBlock& b) {
  s->audio_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  s->realtime.store(b.realtime, std::memory_order_relaxed);
  // Changes left in the lane by an earlier real-time block are made before an offline one.
  if (!hands_off(*s) && lane_waiting(s->control.lane)) {
    ControlScope hold(s->exclusion);
    control_make_waiting(*s);
  }
  if (b.frames <= 0 && b.event_count <= 0) return;
  const int32_t frames = std::max(b.frames, 0);
  Run r{*s, b, frames > 0 && outputs_usable(b, s->info.num_outputs)};
  for (int32_t i = 0; i < b.event_count; ++i) {
    const SynthEvent& ev = b.events[i];
    render_to(r, std::clamp(ev.frame, r.pos, frames));
    apply(r, ev);
  }
  render_to(r, frames);
  tell_editor(s->core, r.bits);
  if (r.controllers) follow_controllers(*s);
}
