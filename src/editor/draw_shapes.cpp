/*
 * Turns control entries into pixel geometry, drawable values, colours and fonts, and paints the
 * shapes that controls share. Positions pass through to_pixel, which makes every float fit for
 * conversion. The relief shapes paint their body first and then lay lighter and darker lines over
 * it, using shade for both. Pen, brush and text colour stay set on the surface afterwards, so a
 * caller that draws its own lines must set its pen after calling these.
 */
#include "editor/draw_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "panel/panel_state.h"
#include "synth/plugin_core.h"

namespace {

// Far beyond any surface, well inside what every back end can take.
constexpr double kPixelReach = 4194304.0;

}  // namespace

int32_t to_pixel(double v) {
  // Tested first because clamp passes not-a-number through, and converting that to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -kPixelReach, kPixelReach));
}

ScaledRect scaled_rect(const Control& c, float scale) {
  ScaledRect r;
  r.l = to_pixel(static_cast<float>(c.x) * scale);
  r.t = to_pixel(static_cast<float>(c.y) * scale);
  r.w = std::max(to_pixel(static_cast<float>(c.w) * scale), int32_t{0});
  r.h = std::max(to_pixel(static_cast<float>(c.h) * scale), int32_t{0});
  if (r.w == 0) r.w = 1;
  if (r.h == 0) r.h = 1;
  // The far edges come from the truncated position and size, not from scaling x + w: x = 3 and w =
  // 3 at scale 1.5 give l = 4, w = 4 and r = 8, not 9.
  r.r = r.l + r.w;
  r.b = r.t + r.h;
  r.f = static_cast<int8_t>(to_pixel(static_cast<float>(c.font_height) * scale));
  if (r.f == 0) r.f = 1;
  return r;
}

float draw_value(const PluginCore& core, const Control& c) {
  float v = c.value;
  if (c.index >= 0 && c.index < core.id.param_count && core.param_values != nullptr) {
    v = core.param_values[c.index];
  }
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

int32_t slider_thumb(const PluginCore& core) { return to_pixel(16.0f * core.id.gui_scale); }

// 0x555555 times 1.3 gives 110 (110.5 truncated) per channel, so 0x6E6E6E; 0xCC would reach 265
// and is held at 255. Bits above the low 24 are dropped.
uint32_t shade(uint32_t colour, double factor) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double ch = static_cast<double>((colour >> shift) & 0xFF) * factor;
    out |= static_cast<uint32_t>(std::min(static_cast<int32_t>(ch), int32_t{255})) << shift;
  }
  return out;
}

FontSpec make_font(int32_t height, uint32_t style) {
  return FontSpec{height, (style & style_bold) ? 700 : 400, (style & style_italic) != 0,
                  (style & style_underline) != 0, (style & style_strikeout) != 0};
}

void draw_centred_text(Painter& p, int32_t left, int32_t top, int32_t width, int32_t height,
                       const char* text, uint32_t colour, int32_t max_len) {
  if (text == nullptr || max_len <= 0) return;
  // strnlen stops at the limit, so text need not be terminated within it.
  const auto len = static_cast<int32_t>(strnlen(text, static_cast<size_t>(std::min(max_len, kDrawTextLimit))));
  if (len == 0) return;
  p.s.set_text_colour(colour);
  const TextExtent e = p.s.text_extent(text, len);
  // The extent depends on the current font, so callers set it first. Text larger than the box gets
  // a negative offset and overhangs both sides about equally.
  p.s.text_out(left + (width - e.cx) / 2, top + (height - e.cy) / 2, text, len);
}

void draw_box(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t outline, uint32_t fill) {
  p.s.set_pen(1, outline);
  p.s.set_brush(fill);
  p.s.rectangle(left, top, right, bottom);
}

void draw_bevel_box(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint32_t colour) {
  draw_box(p, left, top, right, bottom, p.core.link.line_colour, shade(colour, 1.1));
  // Shadow along the bottom and right, highlight along the left and top.
  p.s.set_pen(1, shade(colour, 0.8));
  // These lines lie inside the outline and must follow draw_box, whose fill would cover them.
  p.s.move_to(left + 1, bottom - 2);
  p.s.line_to(right - 2, bottom - 2);
  p.s.line_to(right - 2, top);
  p.s.set_pen(1, shade(colour, 1.3));
  p.s.move_to(left + 1, bottom - 3);
  p.s.line_to(left + 1, top);
  p.s.line_to(right - 2, top);
}

void draw_shaded_disc(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint32_t colour) {
  p.s.set_pen(1, p.core.link.line_colour);
  p.s.set_brush(colour);
  p.s.ellipse(left, top, right, bottom);
  const int32_t d = right - left;
  const int32_t half = d / 2;
  const float cx = static_cast<float>(left + half), cy = static_cast<float>(top + half);
  const float df = static_cast<float>(d);
  // Highlight from 45° to 195°, shadow from 225° to 15°, both counterclockwise.
  p.s.set_pen(1, shade(colour, 1.3));
  // The end points lie twice the radius from the centre; only their directions matter.
  p.s.arc(left + 1, top + 1, right - 1, bottom - 1, to_pixel(cx + 0.70710677f * df),
          to_pixel(cy - 0.70710677f * df), to_pixel(cx - 0.9659258f * df),
          to_pixel(cy + 0.25881907f * df));
  p.s.set_pen(1, shade(colour, 0.8));
  p.s.arc(left + 1, top + 1, right - 1, bottom - 1, to_pixel(cx - 0.7071068f * df),
          to_pixel(cy + 0.7071067f * df), to_pixel(cx + 0.9659258f * df),
          to_pixel(cy - 0.25881904f * df));
}
