// The shared pieces every control's drawing is built from: the painter's context, the
// scaled geometry and value of an entry, colour shading, fonts, centred text, and the two
// relief shapes (bevelled box, shaded disc).
#pragma once

#include <cstdint>

#include "platform/draw/draw_surface.h"

struct PluginCore;
struct Control;

// Everything one paint draws with.
struct Painter {
  DrawSurface& s;
  const PluginCore& core;
  const Control* focus;   // a focused text_field is drawn as being edited
};

// An entry's rectangle in scaled pixels: L, T, W, H with W and H at least 1, R = L + W,
// B = T + H, and its font height F (8 bits, at least 1).
struct ScaledRect {
  int32_t l, t, w, h, r, b, f;
};

// Texts longer than this are cut when drawn; no text of the panel comes near it.
inline constexpr int32_t kDrawTextLimit = 255;

// A float pixel position as an integer, truncated toward zero; not-a-number reads as 0 and
// values far outside any surface are held at its reach, so no conversion is undefined.
int32_t to_pixel(double v);
ScaledRect scaled_rect(const Control& c, float scale);
// The entry's value: its parameter's value when bound to one, else its own; for drawing
// held to 0..1 (not-a-number as 0), since values from outside may lie anywhere.
float draw_value(const PluginCore& core, const Control& c);
// The slider thumb, int(16 × gui_scale).
int32_t slider_thumb(const PluginCore& core);
// Each of red, green and blue times the factor, truncated, capped at 255.
uint32_t shade(uint32_t colour, double factor);

FontSpec make_font(int32_t height, uint32_t style);
// Draws at most max_len bytes of text, centred in the box; nothing for a null or empty
// text.
void draw_centred_text(Painter& p, int32_t left, int32_t top, int32_t width, int32_t height,
                       const char* text, uint32_t colour, int32_t max_len = kDrawTextLimit);
void draw_bevel_box(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint32_t colour);
void draw_shaded_disc(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint32_t colour);
// A rectangle outlined with a width-1 pen of one colour and filled with another.
void draw_box(Painter& p, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t outline, uint32_t fill);
