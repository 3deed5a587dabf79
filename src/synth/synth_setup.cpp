// The synth behind the framework's seam: identity and counts into the PluginCore, the
// engine with its bank and start state, and the forwarding of every framework call to the
// engine's operations. Without an engine (its allocation failed) every call is answered
// silently: no sound, no parameters, no records.
#include "synth/synth_api.h"

#include "engine/engine_setup.h"
#include "engine/recompute.h"
#include "engine/synth_engine.h"
#include "synth/command.h"
#include "synth/handover.h"
#include "synth/param_map.h"
#include "synth/plugin_core.h"
#include "synth/program.h"

namespace {

constexpr int32_t kVendorVersion = 203;
constexpr int32_t kUniqueId = ('k' << 24) | ('q' << 16) | ('z' << 8) | 'd';

// The hand-over while changes wait for core_defer_end, else null.
Handover* deferring(PluginCore& core) {
  return core.handover != nullptr && core.handover->deferring ? core.handover : nullptr;
}

void defer(Handover& h, int32_t flags) {
  h.deferred_flags |= flags;
  h.deferred_change = true;
}

}  // namespace

void core_setup(PluginCore& core) {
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
  core.player = engine_create(&core.channels[0], core.sample_rate, core.block_size);
  // Without both engines and their hand-over there is no synth: every call answers silently.
  if (!handover_make(core)) core_release(core);
}

void core_release(PluginCore& core) {
  handover_free(core);
  engine_free(core.player);
  core.player = nullptr;
  engine_free(core.engine);
  core.engine = nullptr;
}
void core_prepare(PluginCore& core, float sample_rate, int32_t block_size) {
  if (core.engine != nullptr) handover_prepare(core, sample_rate, block_size);
}

int32_t core_midi(PluginCore& core, uint8_t status, int16_t data1, int16_t data2) {
  if (core.player == nullptr) return 0;
  handover_take(core);
  const int32_t bits = midi(*core.player, status, data1, data2);
  if (status == 0xB0) handover_controller(core, data1);
  return bits;
}

int32_t core_render(PluginCore& core, float** inputs, float** outputs, int32_t frames) {
  if (core.player != nullptr) {
    handover_take(core);
    return render(*core.player, inputs, outputs, frames);
  }
  if (outputs == nullptr) return 0;
  for (int c = 0; c < core.id.num_outputs; ++c)
    if (outputs[c] != nullptr)
      for (int32_t j = 0; j < frames; ++j) outputs[c][j] = 0.0f;
  return 0;
}

void core_select_program(PluginCore& core, int32_t index) {
  if (core.engine == nullptr) return;
  handover_sync(core);
  if (Handover* h = deferring(core)) {
    select_program_fields(*core.engine, index);
    defer(*h, UPD_ALL);
    return;
  }
  select_program(*core.engine, index);
  handover_publish(core);
}

void core_set_param(PluginCore& core, int32_t index, float value) {
  if (core.engine == nullptr) return;
  handover_sync(core);
  if (Handover* h = deferring(core)) {
    defer(*h, set_param_fields(*core.engine, index, value));
    return;
  }
  set_param(*core.engine, index, value);
  handover_publish(core);
}

float core_get_param(PluginCore& core, int32_t index, char* text) {
  if (core.engine != nullptr) {
    handover_sync(core);
    return get_param(*core.engine, index, text);
  }
  if (text != nullptr) text[0] = 0;
  return 0.0f;
}

Patch* core_bank(PluginCore& core) { return core.engine != nullptr ? core.engine->bank : nullptr; }

Patch* core_current_patch(PluginCore& core) { return core.engine != nullptr ? core.engine->patch : nullptr; }

void core_take_controllers(PluginCore& core) {
  if (core.engine != nullptr) handover_sync(core);
}

void core_state_loaded(PluginCore& core) {
  if (core.engine == nullptr) return;
  handover_sync(core);
  if (Handover* h = deferring(core)) {
    show_form_type(core.engine->panel, core.engine->patch->form.type);
    defer(*h, UPD_ALL);
    return;
  }
  recompute(*core.engine, UPD_ALL);
  show_form_type(core.engine->panel, core.engine->patch->form.type);
  handover_publish(core);
}

void core_patch_edited(PluginCore& core) {
  if (Handover* h = deferring(core))
    defer(*h, 0);
  else
    handover_publish(core);
}

void core_defer_begin(PluginCore& core) {
  if (core.handover == nullptr) return;
  core.handover->deferring = true;
  core.handover->deferred_change = false;
  core.handover->deferred_flags = 0;
}

// Each step of change propagation rebuilds its part from the records (the sub oscillator's
// table from whichever of its two steps runs last), so one run with the flags of all the
// changes leaves what running it after each would, in one order of the waiting callers.
void core_defer_end(PluginCore& core) {
  Handover* h = deferring(core);
  if (h == nullptr) return;
  h->deferring = false;
  if (h->deferred_flags != 0) recompute(*core.engine, h->deferred_flags);
  if (h->deferred_change || h->unsent) handover_publish(core);
}

PanelState* core_panel(PluginCore& core) { return core.engine != nullptr ? &core.engine->panel : nullptr; }
