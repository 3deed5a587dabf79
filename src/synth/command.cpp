// The editor's command handler. Runs on the editor's thread without the control lock:
// whatever touches the bank or the envelope selection takes it here, and file input and
// output happen outside it, on a copy, so no host call waits on a disk.
#include "synth/command.h"

#include <cstring>
#include <optional>

#include "panel/panel_colours.h"
#include "panel/panel_state.h"
#include "engine/synth_engine.h"
#include "synth/exclusion.h"
#include "synth/handover.h"
#include "synth/plugin_core.h"
#include "patch/patch.h"
#include "patch/patch_file.h"
#include "engine/recompute.h"
#include "platform/module_path.h"

namespace {

constexpr char kDebugFile[] = "debug.txt";
constexpr char kDumpFile[] = "out.txt";

// Holds the control lock when the plug-in object has one (unit tests drive the handler on a
// bare engine), with the control engine brought up to date with the audio side.
struct EditHold {
  std::optional<ControlScope> scope;
  explicit EditHold(PluginCore* core) {
    if (core->exclusion) scope.emplace(*core->exclusion);
    handover_sync(*core);
  }
};

Patch current_copy(PluginCore* core) {
  EditHold hold(core);
  return *core->engine->patch;
}

// The dialog opens in the module's folder, owned by the editor window when it is open.
bool choose(PluginCore* core, bool save, char* path) {
  if (!core->choose_path) return false;
  char folder[kPatchPathLen] = {};
  module_folder_file(core->module_path, "", folder, sizeof folder);
  if (!core->choose_path(core_window(*core), folder, save, path, kPatchPathLen)) return false;
  return std::memchr(path, 0, kPatchPathLen) != nullptr && path[0] != 0;
}

void save(PluginCore* core) {
  char path[kPatchPathLen] = {};
  if (!choose(core, true, path)) return;
  patch_file_write(current_copy(core), path);
}

void load(PluginCore* core) {
  char path[kPatchPathLen] = {};
  if (!choose(core, false, path)) return;
  Patch loaded;
  if (!patch_file_read(path, loaded)) return;
  SynthEngine& e = *core->engine;
  {
    // The full recompute replaces tables and delay lines, so it stays inside as well.
    EditHold hold(core);
    std::memcpy(e.patch, &loaded, sizeof loaded);
    panel_format_readouts(e.panel);
    recompute(e, UPD_ALL);
    show_form_type(e.panel, e.patch->form.type);
    handover_publish(*core);
  }
  core_add_redraws(*core, 1);
}

void keep(PluginCore* core) {
  SynthEngine& e = *core->engine;
  // Held so that a host reading the bank's state never sees slot 0 half copied.
  EditHold hold(core);
  if (e.patch != &e.bank[0]) std::memcpy(&e.bank[0], e.patch, sizeof(Patch));
}

void dump(PluginCore* core) {
  char debug[kPatchPathLen];
  char out[kPatchPathLen];
  if (!module_folder_file(core->module_path, kDebugFile, debug, sizeof debug)) return;
  if (!module_folder_file(core->module_path, kDumpFile, out, sizeof out)) return;
  if (!file_readable(debug)) return;
  patch_source_write(current_copy(core), out);
}

void select_envelope(PluginCore* core, int k) {
  SynthEngine& e = *core->engine;
  {
    EditHold hold(core);
    e.panel.env_selected = static_cast<uint8_t>(k);
    e.panel.env_edit = &e.patch->env[k];
  }
  for (int i = 0; i < kEnvelopes; ++i)
    e.panel.panel_slots[kPanelEnvSelectFirst + i].face = i == k ? kRedFace : kEnvUnselected;
  core_add_redraws(*core, 1);
}

}  // namespace

void command(PluginCore* core, int32_t code, int32_t message) {
  if (!core || !core->engine) return;
  const bool release = message == MSG_LBUTTONUP;
  switch (code) {
    case CMD_SAVE: if (release) save(core); return;
    case CMD_LOAD: if (release) load(core); return;
    case CMD_KEEP: if (release) keep(core); return;
    case CMD_DUMP: if (release) dump(core); return;
    case CMD_ENV_AMP:
    case CMD_ENV_PITCH:
    case CMD_ENV_FILTER: select_envelope(core, code - CMD_ENV_AMP); return;
    default: return;
  }
}
