// The fixed drawing of each control type, in scaled pixels. Angles are counterclockwise on
// the screen from the positive x axis; every point is truncated to whole pixels.
#include "editor/draw_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/draw_shapes.h"
#include "panel/panel_state.h"
#include "synth/param_map.h"
#include "synth/synth_api.h"
#include "tone/exact_math.h"

namespace {

// Paints one control by its type onto the painter's surface. draw_control computes the scaled
// rectangle and the control's value once, then passes both to the drawing code for that type.
// Shapes go down back to front, so a later box, disc or text covers what lies under it and the
// order of calls matters. Pen, font and text colour are state of the shared surface, so each
// routine sets the ones it needs before it draws.
constexpr uint32_t kFaderSlot = 0x333333;
constexpr uint32_t kFaderRail = 0xCCCCCC;
constexpr uint32_t kKnobTrack = 0x555555;
constexpr uint32_t kEditOutline = 0xFF9999;
constexpr uint32_t kEditFill = 0xCCCCCC;
constexpr double kDegToRad = 0.017453292519943295;

// The parameter's display text, always terminated; empty when it has none.
void param_text(const PluginCore& core, int32_t index, char (&out)[kParamTextLen]) {
  // Zeroing comes first because without an engine nothing else fills the buffer, and callers then
  // draw an empty string.
  std::memset(out, 0, sizeof out);
  // Reading a value and its text changes nothing in the synth.
  if (core.engine != nullptr) core_get_param(const_cast<PluginCore&>(core), index, out);
  out[kParamTextLen - 1] = 0;
}

bool bound_to_param(const PluginCore& core, const Control& c) {
  return c.index >= 0 && c.index < core.id.param_count;
}

// The value runs downwards: v = 0 puts the handle at the top, v = 1 at the bottom. The handle is
// r.w tall, so its travel is r.h - r.w. With w = 20, h = 100 and v = 0.5, hy is r.t + 40 and the
// handle covers 40 to 60.
void draw_fader(Painter& p, const Control& c, const ScaledRect& r, float v) {
  const uint32_t line = p.core.link.line_colour;
  draw_box(p, r.l, r.t, r.r, r.b, line, c.face);
  const int32_t o = to_pixel(r.w * 0.15);
  const int32_t hy = to_pixel(static_cast<float>(r.h - r.w) * v + static_cast<float>(r.t));
  // Slot and rails end at hy, so below the handle only the face colour shows.
  draw_box(p, r.l + 2 * o, r.t, r.r - 2 * o, hy, line, kFaderSlot);
  draw_box(p, r.l + o, r.t, r.l + 2 * o, hy, line, kFaderRail);
  draw_box(p, r.r - 2 * o, r.t, r.r - o, hy, line, kFaderRail);
  draw_box(p, r.l, hy, r.r, hy + r.w / 2, line, c.ink);
  draw_bevel_box(p, r.l, hy + r.w / 2, r.r, hy + r.w, c.ink);
  // The scale: numbers stacked above the handle, one per ninth of the travel.
  p.s.set_text_colour(kFaderRail);
  const int32_t u = (r.h - r.w) / 8;
  p.s.set_font(make_font(to_pixel(0.8 * u), 0));
  // The factor 8.9 keeps the count at 8 for v = 1, matching the eight steps of u; v = 0.5 gives
  // 4.45, so 4 numbers.
  const int32_t n = to_pixel(v * 8.9);
  for (int32_t k = n; k >= 1; --k) {
    // Number 1 sits just above the handle and higher ones climb by u. With u = 10 and hy = r.t +
    // 40, number 1 is at r.t + 31 and number 4 at r.t + 1.
    const int32_t y = to_pixel(hy - to_pixel(0.9 * u) - (k - 1) * u);
    if (y <= r.t) continue;
    char number[16];
    snprintf(number, sizeof number, "%d", static_cast<int>(k));
    const auto len = static_cast<int32_t>(strlen(number));
    const TextExtent e = p.s.text_extent(number, len);
    p.s.text_out(r.l + (r.w - e.cx) / 2, y, number, len);
  }
}

void draw_text_if_sized(Painter& p, const Control& c, const ScaledRect& r, const char* text,
                        uint32_t colour) {
  // The unscaled height is the switch: 0 means the control carries no text.
  if (c.font_height == 0) return;
  p.s.set_font(make_font(r.f, c.style));
  draw_centred_text(p, r.l, r.t, r.w, r.h, text, colour);
}

// Any value other than zero counts as on. Body and text swap ink and face between the states, so
// the word stays in contrast with its body.
void draw_toggle(Painter& p, const Control& c, const ScaledRect& r, float v) {
  const bool on = v != 0.0f;
  const uint32_t body = on ? c.ink : c.face;
  if (c.type == toggle_box) {
    draw_bevel_box(p, r.l, r.t, r.r, r.b, body);
  } else {
    draw_shaded_disc(p, r.l, r.t, r.r, r.b, body);
  }
  draw_text_if_sized(p, c, r, on ? "ON" : "OFF", on ? c.face : c.ink);
}

void draw_knob(Painter& p, const Control& c, const ScaledRect& r, float v) {
  const int32_t w = r.w;
  const int32_t half = w / 2;
  const int32_t cx = r.l + half, cy = r.t + half;
  // The ring is 12% of the width but at least 3 pixels: w = 100 gives 12, w = 10 gives 3.
  const int32_t pw = std::max(to_pixel(0.12 * w), int32_t{3});
  const int32_t t = pw / 2;
  // The arc's box is inset by half the pen and one pixel more, because the stroke spreads to both
  // sides of its path and would otherwise leave the control.
  const int32_t tl = r.l + t + 1, tt = r.t + t + 1, tr = r.r - t - 1, tb = r.b - t - 1;
  const float wf = static_cast<float>(w);
  // The track from about −39° over the top to 225°.
  const int32_t ex = to_pixel(cx - 0.7071068f * wf), ey = to_pixel(cy + 0.7071067f * wf);
  p.s.set_pen(pw, kKnobTrack);
  p.s.arc(tl, tt, tr, tb, to_pixel(cx + 0.70710665f * wf), to_pixel(cy + 0.57357657f * wf), ex, ey);
  // v = 0 points at 225° (lower left), v = 1 at −45° (lower right).
  const double a = static_cast<double>(225.0f - 270.0f * v) * kDegToRad;
  const double ca = exact_cos(a), sa = exact_sin(a);
  const int32_t px = to_pixel(cx + w * ca), py = to_pixel(cy - w * sa);
  p.s.set_pen(pw, c.ink);
  // The value arc runs counterclockwise from the pointer's angle to 225°, so it fills from the
  // lower left; v = 0.5 gives 90°, straight up. Near v = 0 both ends truncate to the same pixel
  // and the arc is skipped, since GDI-style arcs take equal ends as a full ellipse.
  if (px != ex || py != ey) p.s.arc(tl, tt, tr, tb, px, py, ex, ey);
  draw_shaded_disc(p, r.l + pw, r.t + pw, r.r - pw, r.t + w - pw, c.face);
  p.s.set_pen(pw, shade(c.face, 1.3));
  // The pointer straddles the disc's rim: with w = 100 and pw = 12 it runs from radius 44 to 32,
  // while the disc ends at 38.
  const double outer = 0.5 * (w - pw), inner = half - 1.5 * pw;
  p.s.move_to(to_pixel(cx + outer * ca), to_pixel(cy - outer * sa));
  p.s.line_to(to_pixel(cx + inner * ca), to_pixel(cy - inner * sa));
  if (c.font_height == 0) return;
  p.s.set_font(make_font(r.f, c.style));
  if (bound_to_param(p.core, c)) {
    char text[kParamTextLen];
    param_text(p.core, c.index, text);
    draw_centred_text(p, r.l, r.t, r.w, r.h, text, c.ink);
  } else {
    draw_centred_text(p, r.l, r.t, r.w, r.h, c.text, c.ink);
  }
}

void draw_label(Painter& p, const Control& c, const ScaledRect& r) {
  draw_box(p, r.l, r.t, r.r, r.b, p.core.link.line_colour, c.face);
  p.s.set_font(make_font(r.f, c.style));
  // Fixed text wins over the parameter's text. Index 0 counts as unbound here, unlike in
  // bound_to_param.
  if (c.text != nullptr) {
    draw_centred_text(p, r.l, r.t, r.w, r.h, c.text, c.ink);
  } else if (c.index >= 1 && c.index < p.core.id.param_count) {
    char text[kParamTextLen];
    param_text(p.core, c.index, text);
    draw_centred_text(p, r.l, r.t, r.w, r.h, text, c.ink);
  }
}

void draw_text_field(Painter& p, const Control& c, const ScaledRect& r) {
  // Focus is matched by address, so c must be the panel's own Control, not a copy.
  if (&c == p.focus) {
    draw_box(p, r.l, r.t, r.r, r.b, kEditOutline, kEditFill);
  } else {
    draw_box(p, r.l, r.t, r.r, r.b, p.core.link.line_colour, c.face);
  }
  p.s.set_font(make_font(r.f, c.style));
  // The buffer may hold an unterminated name: never read past its capacity.
  const int32_t limit = c.text_max > 0 ? static_cast<int32_t>(std::min<uint32_t>(c.text_max - 1, kDrawTextLimit))
                                       : kDrawTextLimit;
  draw_centred_text(p, r.l, r.t, r.w, r.h, c.text, c.ink, limit);
}

void draw_graph(Painter& p, const Control& c, const ScaledRect& r) {
  draw_box(p, r.l, r.t, r.r, r.b, p.core.link.line_colour, c.face);
  p.s.set_pen(1, c.ink);
  const GraphSource* src = c.source;
  if (src == nullptr || src->samples == nullptr || src->count < 1) return;
  // Dividing by the count, not count - 1, ends the line one step before the right edge: 50 samples
  // over 100 pixels stop at 98.
  const float step = static_cast<float>(r.w) / static_cast<float>(src->count);
  const float scale = static_cast<float>(r.h) / (src->hi - src->lo);
  const float base = static_cast<float>(r.b);
  p.s.move_to(r.l, to_pixel(base - (src->samples[0] - src->lo) * scale));
  for (int32_t i = 1; i < src->count; ++i) {
    p.s.line_to(to_pixel(static_cast<float>(r.l) + static_cast<float>(i) * step),
                to_pixel(base - (src->samples[i] - src->lo) * scale));
  }
}

}  // namespace

void draw_control(Painter& p, const Control& c) {
  const ScaledRect r = scaled_rect(c, p.core.id.gui_scale);
  const float v = draw_value(p.core, c);
  switch (c.type) {
    case fader:
      draw_fader(p, c, r, v);
      break;
    case selector:
      draw_bevel_box(p, r.l, r.t, r.r, r.b, c.face);
      draw_text_if_sized(p, c, r, c.text, c.ink);
      break;
    case hslider: {
      draw_box(p, r.l, r.t, r.r, r.b, p.core.link.line_colour, c.face);
      const int32_t thumb = slider_thumb(p.core);
      const int32_t tx = to_pixel(static_cast<float>(r.w - thumb) * v + static_cast<float>(r.l));
      draw_bevel_box(p, tx, r.t, tx + thumb, r.b, c.ink);
      break;
    }
    case vslider: {
      draw_box(p, r.l, r.t, r.r, r.b, p.core.link.line_colour, c.face);
      const int32_t thumb = slider_thumb(p.core);
      // Inverted against the fader: v = 1 puts the thumb at the top. With h = 100, thumb = 10 and
      // v = 0.25, ty is r.t + 67.
      const int32_t ty = to_pixel(static_cast<float>(r.h - thumb) * (1.0f - v) + static_cast<float>(r.t));
      draw_bevel_box(p, r.l, ty, r.r, ty + thumb, c.ink);
      break;
    }
    case toggle_box:
    case toggle_circle:
      draw_toggle(p, c, r, v);
      break;
    case knob:
      draw_knob(p, c, r, v);
      break;
    case label:
      draw_label(p, c, r);
      break;
    case text_field:
      draw_text_field(p, c, r);
      break;
    case panel:
      // The colours trade places here: the ink fills the panel and the face colour draws its
      // outline.
      draw_box(p, r.l, r.t, r.r, r.b, c.face, c.ink);
      break;
    case graph:
      draw_graph(p, c, r);
      break;
    default:
      break;
  }
}
