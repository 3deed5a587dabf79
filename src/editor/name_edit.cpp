// The only text field of this panel is the name field, and its buffer is the name of the
// current patch, which changes with every program selection: the field is pointed at the
// current patch each time an edit opens or is stored. A field that is not the name field
// has no buffer the editor may write; its edit is shown but not stored.
#include "editor/name_edit.h"

#include <algorithm>
#include <cstring>

#include "editor/draw_shapes.h"
#include "editor/editor_state.h"
#include "editor/interaction.h"
#include "editor/layout.h"
#include "panel/panel_state.h"
#include "patch/patch.h"
#include "synth/plugin_core.h"
#include "facade/synth.h"
#include "synth/synth_api.h"

namespace {

// The current patch's name when the field is the name field, else null.
char* name_buffer(EditorState& ed, const Control& field) {
  PluginCore& core = *ed.core;
  const Control* name_field = sync_name_field(core);
  Patch* patch = core_current_patch(core);
  if (name_field != &field || patch == nullptr) return nullptr;
  return patch->name;
}

}  // namespace

void text_edit_open(EditorState& ed, Control& field) {
  sync_name_field(*ed.core);  // the name field opens on the current patch's name
  if (ed.window.edit_show == nullptr) return;
  // The box gets a terminated copy: the name may fill all its bytes.
  char text[kDrawTextLimit + 1] = {};
  if (field.text != nullptr) {
    const size_t cap = field.text_max > 0 ? std::min<size_t>(field.text_max - 1, kDrawTextLimit) : kDrawTextLimit;
    std::memcpy(text, field.text, strnlen(field.text, cap));
  }
  const ScaledRect r = scaled_rect(field, ed.core->id.gui_scale);
  ed.window.edit_show(ed.window.ctx, r.l, r.t, r.w, r.h, text);
}

void text_edit_finish(EditorState& ed, Control& field) {
  char* buffer = name_buffer(ed, field);
  if (buffer != nullptr && ed.window.edit_text != nullptr && field.text_max > 0) {
    const uint32_t cap = std::min<uint32_t>(field.text_max, kNameLen);
    char typed[kNameLen + 1] = {};
    ed.window.edit_text(ed.window.ctx, typed, static_cast<int32_t>(cap));
    typed[cap - 1] = 0;
    PluginCore& core = *ed.core;
    // Hosts read the program names from the published snapshot; the audio side plays the
    // new name (an empty one is silent) from its next piece.
    synth_editor_hold(ed.synth);
    std::memset(buffer, 0, kNameLen);
    std::memcpy(buffer, typed, strlen(typed));
    core_patch_edited(core);
    synth_editor_release(ed.synth, true);
  }
  if (ed.window.edit_hide != nullptr) ed.window.edit_hide(ed.window.ctx);
  core_add_redraws(*ed.core, 1);
}

void text_edit_end(EditorState& ed) {
  Control* field = ed.focus;
  if (field == nullptr || field->type != text_field) return;
  ed.focus = nullptr;
  apply_value(ed, *field, 2.0f);
  text_edit_finish(ed, *field);
  if (ed.window.invalidate != nullptr) ed.window.invalidate(ed.window.ctx);
}
