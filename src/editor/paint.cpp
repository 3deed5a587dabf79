#include "editor/paint.h"

#include <chrono>
#include <thread>

#include "editor/draw_control.h"
#include "editor/draw_shapes.h"
#include "editor/editor_state.h"
#include "editor/layout.h"
#include "panel/panel_state.h"
#include "synth/plugin_core.h"
#include "facade/synth.h"
#include "synth/synth_api.h"

namespace {

constexpr int32_t kBaseFontHeight = 10;

bool drawable(const Control& c) { return static_cast<int8_t>(c.type) >= 0; }

}  // namespace

void paint(EditorState& ed, DrawSurface& surface) {
  PluginCore& core = *ed.core;
  const float s = core.id.gui_scale;
  const int32_t wt = to_pixel(static_cast<float>(core.id.gui_width) * s);
  const int32_t ht = to_pixel(static_cast<float>(core.id.gui_height) * s);
  while (!editor_ready(ed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The control side changes the patch, the parameter values, the scratch text and the
  // entries' texts, colours and dirty marks under its lock: the picture is drawn under it
  // too, so it never reads them half written. Nothing inside waits for anything, and the
  // copy to the window comes after.
  synth_editor_hold(ed.synth);
  Painter p{surface, core, ed.focus};
  surface.set_pen(1, core.link.line_colour);
  surface.set_brush(core.link.back_colour);
  surface.set_font(make_font(kBaseFontHeight, 0));
  sync_name_field(core);

  // A count below zero would otherwise mean a full redraw at every paint, forever.
  const int32_t pending = core_redraws(core);
  if (pending < 0) core_set_redraws(core, 0);
  if (pending > 0) {
    refresh_param_values(core);
    surface.rectangle(0, 0, wt, ht);
    for (Control* c = core.link.control_list; c != nullptr; c = c->next) {
      if (drawable(*c)) draw_control(p, *c);
    }
    core_add_redraws(core, -1);
  } else {
    for (Control* c = core.link.control_list; c != nullptr; c = c->next) {
      if (!drawable(*c) || !c->dirty) continue;
      const int32_t l = to_pixel(static_cast<float>(c->x) * s);
      const int32_t t = to_pixel(static_cast<float>(c->y) * s);
      const int32_t r = to_pixel(static_cast<float>(c->x + c->w) * s);
      const int32_t b = to_pixel(static_cast<float>(c->y + c->h) * s);
      draw_box(p, l, t, r, b, core.link.back_colour, core.link.back_colour);
      draw_control(p, *c);
      c->dirty = 0;
    }
  }
  synth_editor_release(ed.synth, false);
  surface.present(wt, ht);
}
