/*
 * Resets an editor record, so window and readiness hooks must be set afterwards.
 */
#include "editor/editor_state.h"

void editor_state_init(EditorState& ed, PluginCore* core) {
  ed = EditorState{};
  ed.core = core;
}

bool editor_ready(const EditorState& ed) { return ed.ready == nullptr || ed.ready(ed.plugin); }
