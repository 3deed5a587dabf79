// The synth behind the framework's seam: identity and counts into the PluginCore, the
// engine with its bank and start state, and the forwarding of every framework call to the
// engine's operations. Without an engine (its allocation failed) every call is answered
// silently: no sound, no parameters, no records.
#include "synth/synth_api.h"

#include "engine/engine_setup.h"
#include "engine/recompute.h"
#include "engine/synth_engine.h"
#include "synth/command.h"
#include "synth/param_map.h"
#include "synth/plugin_core.h"
#include "synth/program.h"

namespace {

constexpr int32_t kVendorVersion = 203;
constexpr int32_t kUniqueId = ('k' << 24) | ('q' << 16) | ('z' << 8) | 'd';

}  // namespace

void synth_setup(PluginCore& core) {
  SynthIdentity& id = core.id;
  id.features |= kFeatureEditor;
  id.names = &synth_names();
  id.vendor_version = kVendorVersion;
  id.program_count = kBankSlots;
  id.param_count = kParamCount;
  id.unique_id = kUniqueId;
  id.num_inputs = 2;
  id.num_outputs = 2;
  id.is_synth = 1;
  id.chunks = 1;
  id.gui_width = 664;
  id.gui_height = 410;
  id.gui_scale = 1.0f;
  core.command = &command;
  core.channels[0].bend_range = 2.0f;
  core.engine = engine_create(&core.channels[0], core.sample_rate, core.block_size);
}

void synth_release(PluginCore& core) {
  engine_free(core.engine);
  core.engine = nullptr;
}

void synth_prepare(PluginCore& core, float sample_rate, int32_t block_size) {
  if (core.engine != nullptr) prepare(*core.engine, sample_rate, block_size);
}

int32_t synth_midi(PluginCore& core, uint8_t status, int16_t data1, int16_t data2) {
  return core.engine != nullptr ? midi(*core.engine, status, data1, data2) : 0;
}

int32_t synth_render(PluginCore& core, float** inputs, float** outputs, int32_t frames) {
  if (core.engine != nullptr) return render(*core.engine, inputs, outputs, frames);
  if (outputs == nullptr) return 0;
  for (int c = 0; c < core.id.num_outputs; ++c)
    if (outputs[c] != nullptr)
      for (int32_t j = 0; j < frames; ++j) outputs[c][j] = 0.0f;
  return 0;
}

void synth_select_program(PluginCore& core, int32_t index) {
  if (core.engine != nullptr) select_program(*core.engine, index);
}

void synth_set_param(PluginCore& core, int32_t index, float value) {
  if (core.engine != nullptr) set_param(*core.engine, index, value);
}

float synth_get_param(PluginCore& core, int32_t index, char* text) {
  if (core.engine != nullptr) return get_param(*core.engine, index, text);
  if (text != nullptr) text[0] = 0;
  return 0.0f;
}

Patch* synth_bank(PluginCore& core) { return core.engine != nullptr ? core.engine->bank : nullptr; }

Patch* synth_current_patch(PluginCore& core) { return core.engine != nullptr ? core.engine->patch : nullptr; }

void synth_state_loaded(PluginCore& core) {
  if (core.engine == nullptr) return;
  recompute(*core.engine, UPD_ALL);
  show_form_type(core.engine->panel, core.engine->patch->form.type);
}

PanelState* synth_panel(PluginCore& core) { return core.engine != nullptr ? &core.engine->panel : nullptr; }
