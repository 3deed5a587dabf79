/*
 * Setters overwrite the current drawing state and add nothing to ops. Drawing calls, the two
 * position calls and present each take a copy of that state through make, fill in their arguments
 * and append the result, so a later setter cannot alter earlier entries. Coordinates are kept as
 * given, without clipping to the surface size.
 */
#include "platform/draw/recording_surface.h"

// The empty initialiser zeroes the slots of p that an operation does not use and leaves text
// empty, so entries compare predictably.
DrawOp RecordingSurface::make(DrawOpKind kind) const {
  DrawOp op{};
  op.kind = kind;
  op.pen_width = pen_width_;
  op.pen_colour = pen_colour_;
  op.brush_colour = brush_colour_;
  op.text_colour = text_colour_;
  op.font = font_;
  return op;
}

void RecordingSurface::set_pen(int32_t width, uint32_t colour) {
  pen_width_ = width;
  pen_colour_ = colour;
}

void RecordingSurface::set_brush(uint32_t colour) {
  brush_colour_ = colour;
}

void RecordingSurface::set_font(const FontSpec& font) {
  font_ = font;
}

void RecordingSurface::set_text_colour(uint32_t colour) { text_colour_ = colour; }

void RecordingSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DrawOp op = make(DrawOpKind::rectangle);
  op.p[0] = left, op.p[1] = top, op.p[2] = right, op.p[3] = bottom;
  ops.push_back(op);
}

void RecordingSurface::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DrawOp op = make(DrawOpKind::ellipse);
  op.p[0] = left, op.p[1] = top, op.p[2] = right, op.p[3] = bottom;
  ops.push_back(op);
}

void RecordingSurface::arc(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t x_start, int32_t y_start, int32_t x_end, int32_t y_end) {
  DrawOp op = make(DrawOpKind::arc);
  const int32_t p[8] = {left, top, right, bottom, x_start, y_start, x_end, y_end};
  for (int i = 0; i < 8; ++i) op.p[i] = p[i];
  ops.push_back(op);
}

void RecordingSurface::move_to(int32_t x, int32_t y) {
  DrawOp op = make(DrawOpKind::move_to);
  op.p[0] = x, op.p[1] = y;
  ops.push_back(op);
}

void RecordingSurface::line_to(int32_t x, int32_t y) {
  // Holds the end point only; the line's start is the point in the preceding move_to or line_to
  // entry.
  DrawOp op = make(DrawOpKind::line_to);
  op.p[0] = x, op.p[1] = y;
  ops.push_back(op);
}

void RecordingSurface::text_out(int32_t x, int32_t y, const char* text, int32_t len) {
  DrawOp op = make(DrawOpKind::text_out);
  op.p[0] = x, op.p[1] = y;
  // The length decides how much is copied, so no terminator is needed; zero or less records an
  // empty text.
  op.text.assign(text, len > 0 ? static_cast<size_t>(len) : 0);
  ops.push_back(op);
}

TextExtent RecordingSurface::text_extent(const char*, int32_t len) {
  // The half height is rounded down before multiplying: height 13 and 4 characters give 24 × 13.
  // Until set_font is called the height is 0, and so is the extent.
  return TextExtent{len * (font_.height / 2), font_.height};
}

void RecordingSurface::present(int32_t w, int32_t h) {
  DrawOp op = make(DrawOpKind::present);
  op.p[0] = w, op.p[1] = h;
  ops.push_back(op);
}
