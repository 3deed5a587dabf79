#include "framework/zin_vst.h"

#include <new>

#include "framework/write_log.h"
#include "platform/module_path.h"

namespace {

// The synth is made for the base class's start rate and size; hosts prepare it again
// before they resume it.
void report_identity(AudioEffectX& effect, const SynthInfo& info) {
  effect.setNumInputs(info.num_inputs);
  effect.setNumOutputs(info.num_outputs);
  effect.setFlag(effFlagsIsSynth, info.is_synth);
  effect.setFlag(effFlagsProgramChunks, info.chunks);
  effect.setFlag(effFlagsCanReplacing, true);
  effect.setUniqueID(info.unique_id);
  effect.setCounts(info.program_count, info.param_count);
}

// What the panel does reaches the host as a user's edits: a gesture brackets the values a
// drag sets, so hosts record the panel's moves as automation.
VstIntPtr tell_host(void* ctx, VstInt32 opcode, VstInt32 index, float value) {
  auto* self = static_cast<zinVst*>(ctx);
  audioMasterCallback host = self->getHost();
  return host != nullptr ? host(self->getAeffect(), opcode, index, 0, nullptr, value) : 0;
}

void panel_edited(void* ctx, int32_t index, float value) { tell_host(ctx, audioMasterAutomate, index, value); }

void panel_gesture(void* ctx, int32_t index, bool begin) {
  tell_host(ctx, begin ? audioMasterBeginEdit : audioMasterEndEdit, index, 0.0f);
}

void programs_changed(void* ctx) { tell_host(ctx, audioMasterUpdateDisplay, 0, 0.0f); }

}  // namespace

zinVst::zinVst(audioMasterCallback host, EditorMaker make_editor)
    : AudioEffectX(host, 0, 0),
      queue(new (std::nothrow) SynthEvent[kQueueStart]),
      queue_count(0),
      synth(synth_create(sampleRate, blockSize)),
      ready(0),
      suspended(1),
      queue_capacity(queue ? kQueueStart : 0) {
  write_log_set_module_path(module_path());
  if (synth == nullptr) return;
  const SynthInfo& info = synth_info(synth);
  report_identity(*this, info);
  synth_listen(synth, SynthListener{this, panel_edited, panel_gesture, programs_changed});
  chunk_audio.reset(new (std::nothrow) unsigned char[synth_state_size(synth, SynthState::bank)]());
  chunk_control.reset(new (std::nothrow) unsigned char[synth_state_size(synth, SynthState::bank)]());
  if (info.has_editor && make_editor != nullptr) setEditor(make_editor(this, *synth));
  ready.store(1);
}

zinVst::~zinVst() {
  suspended.store(1);
  write_log(nullptr);
  // The editor goes while the synth it shows still exists.
  delete editor;
  editor = nullptr;
  synth_destroy(synth);
  synth = nullptr;
}
