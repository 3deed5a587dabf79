// Pointer positions are client pixels; rectangles and the slider thumb are scaled as in
// drawing. Each control type maps the pointer to a normalised value; every new value goes
// through apply_value to the parameter map.
#include "editor/interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/draw_shapes.h"
#include "editor/editor_state.h"
#include "editor/name_edit.h"
#include "panel/panel_state.h"
#include "synth/plugin_core.h"
#include "synth/command.h"
#include "facade/synth.h"

namespace {

constexpr float kFineFactor = 0.2f;   // Shift: five times the travel for the same change
constexpr size_t kDropPathLen = 260;

// Both edges count: neighbours that touch share their border pixels.
bool contains(const PluginCore& core, const Control& c, int32_t x, int32_t y) {
  const ScaledRect r = scaled_rect(c, core.id.gui_scale);
  return r.l <= x && x <= r.r && r.t <= y && y <= r.b;
}

bool bound_to_param(const PluginCore& core, const Control& c) {
  return c.index >= 0 && c.index < core.id.param_count && core.param_values != nullptr;
}

float value_of(const PluginCore& core, const Control& c) {
  return bound_to_param(core, c) ? core.param_values[c.index] : c.value;
}

float clamp_value(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

int32_t press_message(MouseButton b) { return b == MouseButton::left ? MSG_LBUTTONDOWN : MSG_RBUTTONDOWN; }
int32_t release_message(MouseButton b) { return b == MouseButton::left ? MSG_LBUTTONUP : MSG_RBUTTONUP; }

void send_command(EditorState& ed, Control& c, int32_t message) {
  PluginCore& core = *ed.core;
  if (core.command == nullptr || !(c.style & style_command)) return;
  synth_editor_command(ed.synth, c.index, message);
  apply_value(ed, c, 2.0f);
}

// A press on a control bound to a parameter begins the host's gesture, its release ends it.
void tell_gesture(EditorState& ed, const Control& c, bool begin) {
  if (!bound_to_param(*ed.core, c) || !editor_ready(ed)) return;
  const SynthListener& l = ed.core->listener;
  if (l.gesture != nullptr) l.gesture(l.ctx, c.index, begin);
}

void set_value(EditorState& ed, Control& c, float v) {
  v = clamp_value(v);
  c.value = v;
  apply_value(ed, c, v);
}

// Left: the next choice, right: the previous one, both wrapping; a value that matches no
// choice exactly counts as one past the last.
float step_selector(const Control& c, float v, MouseButton button) {
  if (c.choices == nullptr || c.steps < 1) return v;
  int32_t i = 0;
  while (i < c.steps && c.choices[i] != v) ++i;
  if (button == MouseButton::left) return i + 1 >= c.steps ? c.choices[0] : c.choices[i + 1];
  return i - 1 < 0 ? c.choices[c.steps - 1] : c.choices[i - 1];
}

bool press(EditorState& ed, const MouseEvent& ev) {
  PluginCore& core = *ed.core;
  Control* hit = hit_test(core, ev.x, ev.y);
  if (hit != nullptr) ed.last_x = ev.x, ed.last_y = ev.y;
  if (ed.focus != nullptr) {
    Control& done = *ed.focus;
    apply_value(ed, done, 2.0f);
    if (done.type == text_field) text_edit_finish(ed, done);
  }
  ed.focus = ed.drag = hit;
  if (hit == nullptr) return true;
  Control& c = *hit;
  send_command(ed, c, press_message(ev.button));
  tell_gesture(ed, c, true);

  const ScaledRect r = scaled_rect(c, core.id.gui_scale);
  const int32_t thumb = slider_thumb(core);
  float v = value_of(core, c);
  switch (c.type) {
    case selector:
      v = step_selector(c, v, ev.button);
      break;
    case hslider:
      if (r.w != thumb) v = static_cast<float>(ev.x - thumb / 2 - r.l) / static_cast<float>(r.w - thumb);
      break;
    case vslider:
      if (r.h != thumb) v = static_cast<float>(r.t + r.h - thumb / 2 - ev.y) / static_cast<float>(r.h - thumb);
      break;
    case toggle_box:
    case toggle_circle:
      v = v == 0.0f ? 1.0f : 0.0f;
      break;
    case text_field:
      text_edit_open(ed, c);
      break;
    default:
      return false;   // a press alone takes no value from these
  }
  set_value(ed, c, v);
  return true;
}

bool move(EditorState& ed, const MouseEvent& ev) {
  if (ed.drag == nullptr) return true;
  PluginCore& core = *ed.core;
  Control& c = *ed.drag;
  const ScaledRect r = scaled_rect(c, core.id.gui_scale);
  const int32_t thumb = slider_thumb(core);
  const float f = ev.shift ? kFineFactor : 1.0f;
  float v = value_of(core, c);
  switch (c.type) {
    case fader:
      // Absolute: the handle's centre follows the pointer.
      if (r.h != r.w) v = static_cast<float>(ev.y - r.w / 2 - r.t) / static_cast<float>(r.h - r.w);
      break;
    case hslider:
      if (r.w != thumb) v += static_cast<float>(ev.x - ed.last_x) * f / static_cast<float>(r.w - thumb);
      break;
    case vslider:
      if (r.h != thumb) v += static_cast<float>(ed.last_y - ev.y) * f / static_cast<float>(r.h - thumb);
      break;
    case knob: {
      // Whichever axis moved further this step; right and up turn the knob up.
      const int32_t dx = ev.x - ed.last_x, dy = ed.last_y - ev.y;
      const int32_t d = std::abs(dx) < std::abs(dy) ? dy : dx;
      const float travel = c.steps != 0 ? static_cast<float>(c.steps) : 3.0f * static_cast<float>(r.w);
      v += static_cast<float>(d) * f / travel;
      break;
    }
    default:
      return true;
  }
  set_value(ed, c, v);
  if (c.type == hslider || c.type == vslider || c.type == knob) ed.last_x = ev.x, ed.last_y = ev.y;
  return true;
}

bool release(EditorState& ed, const MouseEvent& ev) {
  if (ed.drag == nullptr) return true;
  Control& c = *ed.drag;
  ed.drag = nullptr;
  send_command(ed, c, release_message(ev.button));
  if (c.type == selector || c.type == toggle_box || c.type == toggle_circle) {
    set_value(ed, c, value_of(*ed.core, c));
    tell_gesture(ed, c, false);
    return true;
  }
  tell_gesture(ed, c, false);
  return c.type == fader || c.type == hslider || c.type == vslider || c.type == knob;
}

bool drop(EditorState& ed, const MouseEvent& ev) {
  PluginCore& core = *ed.core;
  if (core.command == nullptr) return true;
  Control* target = nullptr;
  for (Control* c = core.link.control_list; c != nullptr && target == nullptr; c = c->next) {
    if ((c->style & style_command) && contains(core, *c, ev.x, ev.y)) target = c;
  }
  if (target == nullptr) return true;
  const char* path = ev.drop_path != nullptr ? ev.drop_path : "";
  // A path that does not fit the buffer would be cut into another path: refuse the drop.
  if (strnlen(path, kDropPathLen) >= kDropPathLen) return true;
  snprintf(core.link.drop_path, std::min(sizeof core.link.drop_path, kDropPathLen), "%s", path);
  synth_editor_command(ed.synth, target->index, MSG_DROPFILES);
  apply_value(ed, *target, 2.0f);
  return true;
}

}  // namespace

Control* hit_test(const PluginCore& core, int32_t x, int32_t y) {
  for (Control* c = core.link.control_list; c != nullptr; c = c->next) {
    if (contains(core, *c, x, y)) return c;
  }
  return nullptr;
}

void apply_value(EditorState& ed, Control& c, float x) {
  if (!editor_ready(ed)) return;
  PluginCore& core = *ed.core;
  if (bound_to_param(core, c) && core.engine != nullptr) {
    // The control side stores the value and marks the bound entries as for any change; the
    // value read here is read under its lock, which host calls hold while they write it.
    // Every bound entry is marked, the value changed or not: the entry shows the press.
    synth_editor_hold(ed.synth);
    const float v = x >= 0.0f && x <= 1.0f ? x : core.param_values[c.index];
    panel_mark_bound(core.link.control_list, c.index);
    synth_editor_release(ed.synth, false);
    synth_set_param(ed.synth, c.index, v);
    const SynthListener& l = core.listener;
    if (l.param_edited != nullptr && x >= 0.0f && x <= 1.0f) l.param_edited(l.ctx, c.index, v);
  }
  if (core_window(core) != nullptr && ed.window.invalidate != nullptr) ed.window.invalidate(ed.window.ctx);
}

bool handle_mouse(EditorState& ed, const MouseEvent& ev) {
  switch (ev.kind) {
    case MouseKind::press: return press(ed, ev);
    case MouseKind::move: return move(ed, ev);
    case MouseKind::release: return release(ed, ev);
    case MouseKind::drop: return drop(ed, ev);
    case MouseKind::double_click: return false;
  }
  return false;
}

void editor_window_closed(EditorState& ed) {
  ed.focus = nullptr;
  ed.drag = nullptr;
}
