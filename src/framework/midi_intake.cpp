// MIDI intake and block rendering: the event queue, handed to the synth as the block's
// events. Runs on the audio thread.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "framework/zin_vst.h"

namespace {

constexpr int32_t kQueueSlack = 32;

void clear_outputs(float** outputs, int count, VstInt32 frames) {
  if (outputs == nullptr) return;
  for (int i = 0; i < count; ++i)
    if (outputs[i] != nullptr) std::memset(outputs[i], 0, sizeof(float) * static_cast<size_t>(frames));
}

}  // namespace

// Grows the queue to hold `needed` entries (plus some slack), keeping what is queued. The
// growth is capped at kQueueLimit, so the size computation cannot overflow.
bool zinVst::queue_make_room(int64_t needed) {
  if (needed <= queue_capacity) return true;
  int64_t want = std::min<int64_t>(needed + kQueueSlack, kQueueLimit);
  if (want <= queue_capacity) return false;
  std::unique_ptr<SynthEvent[]> grown(new (std::nothrow) SynthEvent[static_cast<size_t>(want)]);
  if (!grown) return false;
  if (queue_count > 0) std::memcpy(grown.get(), queue.get(), sizeof(SynthEvent) * static_cast<size_t>(queue_count));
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
    SynthEvent& q = queue[queue_count++];
    q = SynthEvent{};
    q.frame = m->deltaFrames;
    q.kind = SynthEvent::Kind::midi;
    for (int b = 0; b < 3; ++b) q.midi[b] = static_cast<uint8_t>(m->midiData[b]);
  }
  return 1;
}

// Only a host that says so renders in real time; offline, or without an answer, every
// change made between two blocks lands at the start of the next one.
bool zinVst::host_renders_realtime() {
  if (audioMaster == nullptr) return false;
  return audioMaster(&cEffect, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f) == kVstProcessLevelRealtime;
}

void zinVst::processReplacing(float**, float** outputs, VstInt32 frames) {
  audio_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (frames <= 0 || synth == nullptr) return;  // a block without frames keeps the queue
  if (suspended.load()) {
    // Events still queued when the host stops the plug-in are dropped.
    clear_outputs(outputs, synth_info(synth).num_outputs, frames);
    queue_count = 0;
    return;
  }
  SynthBlock block{outputs, frames, queue.get(), queue_count, host_renders_realtime()};
  synth_process(synth, block);
  queue_count = 0;
}
