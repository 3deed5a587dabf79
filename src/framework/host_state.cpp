// The saved state: the bank's records (or the current one) as opaque bytes. What getChunk
// hands out is a copy, valid until the next getChunk: the audio thread, which must not wait,
// has a copy of its own; the other threads share one, taken in turn.
#include "framework/zin_vst.h"

VstInt32 zinVst::getChunk(void** data, bool is_preset) {
  if (synth == nullptr || data == nullptr) return 0;
  const SynthState kind = is_preset ? SynthState::program : SynthState::bank;
  const size_t cap = synth_state_size(synth, SynthState::bank);
  if (audio_thread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    if (!chunk_audio) return 0;
    *data = chunk_audio.get();
    return static_cast<VstInt32>(synth_state(synth, kind, chunk_audio.get(), cap));
  }
  if (!chunk_control) return 0;
  std::lock_guard<std::mutex> turn(chunk_control_guard);
  *data = chunk_control.get();
  return static_cast<VstInt32>(synth_state(synth, kind, chunk_control.get(), cap));
}

// Refused whole (0) when the bytes are fewer than one record or the first record's header
// is damaged; otherwise every whole record is taken.
VstIntPtr zinVst::setChunk(void* data, VstIntPtr byte_size, bool is_preset) {
  if (synth == nullptr || byte_size <= 0) return 0;
  const SynthState kind = is_preset ? SynthState::program : SynthState::bank;
  return synth_load_state(synth, data, static_cast<size_t>(byte_size), kind) ? byte_size : 0;
}
