/*
 * Ties the editor record to its synth instance and to the model the panel is drawn from.
 * editor_state_init comes first, because the later calls follow the synth and core pointers it
 * sets. Layout and value reads run between synth_editor_hold and synth_editor_release, so they see
 * a consistent control list and parameter array.
 */
#include "editor/editor_state.h"

#include <algorithm>

#include "editor/interaction.h"
#include "editor/layout.h"
#include "synth/plugin_core.h"
#include "facade/synth.h"

void editor_state_init(EditorState& ed, Synth* synth) {
  ed = EditorState{};
  ed.synth = synth;
  ed.core = synth_editor_model(synth);
}

bool editor_ready(const EditorState& ed) { return ed.ready == nullptr || ed.ready(ed.plugin); }

void editor_layout(EditorState& ed) {
  synth_editor_hold(ed.synth);
  build_layout(*ed.core);
  synth_editor_release(ed.synth, true);
}

void editor_attach_window(EditorState& ed, void* handle, EditorPathChooser choose_path) {
  ed.core->choose_path = choose_path;
  core_set_window(*ed.core, handle);
  core_set_redraws(*ed.core, 2);
}

void editor_detach_window(EditorState& ed) {
  // The edit box goes with the window: a later press must not store its empty text.
  editor_window_closed(ed);
  core_set_window(*ed.core, nullptr);
}

bool editor_laid_out(const EditorState& ed) { return ed.core->link.control_list != nullptr; }

bool editor_window_attached(const EditorState& ed) { return core_window(*ed.core) != nullptr; }

void editor_values(EditorState& ed, float* out, int32_t n) {
  synth_editor_hold(ed.synth);
  // Positions without a parameter read 0: with n = 5 and 3 parameters, out[3] and out[4] are 0.
  const int32_t count = ed.core->param_values != nullptr ? std::min(n, ed.core->id.param_count) : 0;
  for (int32_t i = 0; i < n; ++i) out[i] = i < count ? ed.core->param_values[i] : 0.0f;
  synth_editor_release(ed.synth, false);
}
