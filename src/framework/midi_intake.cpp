// MIDI intake and block rendering: the event queue, the pieces of a block, and what each
// event does to the channel states before it reaches the engine. Runs on the audio thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "framework/zin_vst.h"
#include "synth/channel_message.h"
#include "synth/front_end.h"
#include "synth/synth_api.h"

namespace {

constexpr int32_t kQueueSlack = 32;

// A host that hands no buffers (or a null channel) gets its events applied but nothing
// rendered: the engine would write through the null pointers.
bool outputs_usable(float** outputs, int count) {
  if (!outputs) return false;
  for (int i = 0; i < count; ++i)
    if (!outputs[i]) return false;
  return true;
}

void clear_outputs(float** outputs, int count, int32_t pos, int32_t n) {
  for (int i = 0; i < count; ++i) std::memset(outputs[i] + pos, 0, sizeof(float) * static_cast<size_t>(n));
}

}  // namespace

// Grows the queue to hold `needed` entries (plus some slack), keeping what is queued. The
// growth is capped at kQueueLimit, so the size computation cannot overflow.
bool zinVst::queue_make_room(int64_t needed) {
  if (needed <= queue_capacity) return true;
  int64_t want = std::min<int64_t>(needed + kQueueSlack, kQueueLimit);
  if (want <= queue_capacity) return false;
  std::unique_ptr<QueuedEvent[]> grown(new (std::nothrow) QueuedEvent[static_cast<size_t>(want)]);
  if (!grown) return false;
  if (queue_count > 0) std::memcpy(grown.get(), queue.get(), sizeof(QueuedEvent) * static_cast<size_t>(queue_count));
  queue = std::move(grown);
  queue_capacity = static_cast<int32_t>(want);
  return true;
}

VstInt32 zinVst::processEvents(VstEvents* events) {
  if (suspended.load()) return 0;
  if (!events || events->numEvents <= 0) return 1;
  // Only the first kQueueLimit entries of a list are looked at, whatever it claims to hold.
  const int32_t listed = std::min(events->numEvents, kQueueLimit);
  // The list's array is declared with two entries; hosts allocate it for numEvents, so the
  // entries are read through the bytes where it starts, never by indexing the declared array.
  const auto* slots = reinterpret_cast<VstEvent* const*>(reinterpret_cast<const unsigned char*>(events) +
                                                         offsetof(VstEvents, events));
  int64_t midi = 0;
  for (int32_t i = 0; i < listed; ++i) {
    const VstEvent* e = slots[i];
    if (e && e->type == kVstMidiType) ++midi;
  }
  queue_make_room(queue_count + midi);
  for (int32_t i = 0; i < listed && queue_count < queue_capacity; ++i) {
    const VstEvent* e = slots[i];
    if (!e || e->type != kVstMidiType) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    QueuedEvent& q = queue[queue_count++];
    q.delta = m->deltaFrames;
    q.bytes[0] = static_cast<uint8_t>(m->midiData[0]);
    // Data bytes are 7-bit; a host's 128…255 would index past notes[].
    q.bytes[1] = static_cast<uint8_t>(m->midiData[1]) & 0x7F;
    q.bytes[2] = static_cast<uint8_t>(m->midiData[2]) & 0x7F;
  }
  return 1;
}

int32_t zinVst::render_piece(float** inputs, float** outputs, int32_t pos, int32_t n) {
  // A preparation is in progress: this piece stays silent rather than wait for it.
  if (exclusion.editing.load()) {
    clear_outputs(outputs, core.id.num_outputs, pos, n);
    return 0;
  }
  float* in[kMaxAudioChannels];
  float* out[kMaxAudioChannels];
  for (int i = 0; i < core.id.num_inputs; ++i) in[i] = inputs && inputs[i] ? inputs[i] + pos : nullptr;
  for (int i = 0; i < core.id.num_outputs; ++i) out[i] = outputs[i] + pos;
  enter_render(exclusion);
  int32_t bits = core_render(core, in, out, n);
  leave_render(exclusion);
  return bits;
}

int32_t zinVst::apply_event(const QueuedEvent& ev) {
  const int32_t bits = channel_message(core, ev.bytes[0], ev.bytes[1], ev.bytes[2]);
  if ((ev.bytes[0] & 0xF0) == 0xB0) controller_changes.fetch_add(1);
  return bits;
}

void zinVst::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
  audio_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  // Changes this thread made while a control thread held the lock, if no one took them in
  // since: applied now if the lock is free, never waited for.
  if (edits_waiting(audio_edits) && audio_thread_hold()) exclusion.control.unlock();
  int32_t bits = 0;
  if (frames > 0) {
    const bool render = outputs_usable(outputs, core.id.num_outputs);
    int32_t pos = 0;
    int32_t next = 0;
    bool stopped = false;
    while (pos < frames) {
      if (suspended.load()) {
        if (render) clear_outputs(outputs, core.id.num_outputs, pos, frames - pos);
        stopped = true;
        break;
      }
      const int32_t end = next < queue_count ? std::min(queue[next].delta, frames) : frames;
      while (pos < end && !suspended.load()) {
        const int32_t piece = std::atomic_ref<int32_t>(core.block_size).load();
        const int32_t n = std::min(std::max(piece, 1), end - pos);
        if (render) bits |= render_piece(inputs, outputs, pos, n);
        pos += n;
      }
      if (next < queue_count) bits |= apply_event(queue[next++]);
    }
    // Every event at or beyond the block's end is applied after its last frame, in queue
    // order: dropping one could leave a note hanging.
    while (!stopped && next < queue_count) bits |= apply_event(queue[next++]);
    queue_count = 0;
  }
  tell_editor(core, bits);
}
