#include "framework/zin_vst.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/recompute.h"
#include "framework/write_log.h"
#include "patch/patch.h"
#include "platform/module_path.h"
#include "synth/front_end.h"
#include "synth/synth_api.h"

namespace {

// Process-wide: the module's path is the same for every instance, so it is fetched once,
// by the first construction, and never written while another instance reads it.
char module_path_buffer[kModulePathLen];
std::once_flag module_path_once;

void fetch_module_path() {
  std::call_once(module_path_once, [] {
    module_path_fetch(module_path_buffer, sizeof module_path_buffer);
    write_log_set_module_path(module_path_buffer);
  });
}

// The framework's defaults, which the synth's set-up completes.
void core_defaults(PluginCore& core, float sample_rate, int32_t block_size) {
  core_start(core, sample_rate, block_size, module_path_buffer);
  core.id.features = kFeatureEvents | kFeatureMidiEvents;
  core.id.num_inputs = 1;
  core.id.num_outputs = 1;
  core.id.gui_width = 512;
  core.id.gui_height = 256;
}

uint8_t clamp_channels(uint8_t n) { return n > kMaxAudioChannels ? kMaxAudioChannels : n; }

}  // namespace

zinVst::zinVst(audioMasterCallback host, EditorMaker make_editor)
    : AudioEffectX(host, 0, 0),
      queue(new (std::nothrow) QueuedEvent[kQueueStart]),
      queue_count(0),
      cache_index(-1),
      cache_value(0.0f),
      cache_text{},
      ready(0),
      suspended(1),
      queue_capacity(queue ? kQueueStart : 0) {
  core_defaults(core, sampleRate, blockSize);
  core.exclusion = &exclusion;
  fetch_module_path();

  core_setup(core);

  core.id.num_inputs = clamp_channels(core.id.num_inputs);
  core.id.num_outputs = clamp_channels(core.id.num_outputs);
  if (core.id.program_count < 0) core.id.program_count = 0;
  if (core.id.param_count < 0) core.id.param_count = 0;
  setNumInputs(core.id.num_inputs);
  setNumOutputs(core.id.num_outputs);
  setFlag(effFlagsIsSynth, core.id.is_synth != 0);
  setFlag(effFlagsProgramChunks, core.id.chunks != 0);
  setFlag(effFlagsCanReplacing, true);
  setUniqueID(core.id.unique_id);
  setCounts(core.id.program_count, core.id.param_count);

  param_store.reset(new (std::nothrow) float[core.id.param_count > 0 ? core.id.param_count : 1]());
  core.param_values = param_store.get();
  reported.reset(new (std::nothrow) std::atomic<float>[core.id.param_count > 0 ? core.id.param_count : 1]());
  // Room for the bank, and at least for the one record of a single-program chunk.
  const int32_t chunk_records = core.id.program_count > 1 ? core.id.program_count : 1;
  chunk_copy.reset(new (std::nothrow) unsigned char[static_cast<size_t>(kPatchSize) * chunk_records]);
  plan_bank.reset(new (std::nothrow) Patch[static_cast<size_t>(chunk_records)]);
  audio_ahead.reset(new (std::nothrow) WaveAhead);
  reserve_audio_ahead();
  control_tapers.reset(new (std::nothrow) AheadTapers);

  if ((core.id.features & kFeatureEditor) && make_editor != nullptr) setEditor(make_editor(this, core));

  ready.store(1);
  suspended.store(1);
}

zinVst::~zinVst() {
  suspended.store(1);
  core_release(core);
  core.engine = nullptr;
  core.param_values = nullptr;
  write_log(nullptr);
  // The editor goes while the PluginCore it points at still exists.
  delete editor;
  editor = nullptr;
}
