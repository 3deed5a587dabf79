// A drawing back end that draws nothing and keeps a list of what it was asked to draw,
// with the pen, brush, font and text colour current at each step, so that tests can check
// the geometry and colours a control produces.
//
// Text metrics are fixed and simple: every character is half the font height wide and the
// cell is the font height high, so centring can be checked exactly.
#pragma once

#include <string>
#include <vector>

#include "platform/draw/draw_surface.h"

enum class DrawOpKind { rectangle, ellipse, arc, move_to, line_to, text_out, present };

struct DrawOp {
  DrawOpKind kind;
  int32_t p[8];            // coordinates in the order the operation takes them
  int32_t pen_width;
  uint32_t pen_colour;
  uint32_t brush_colour;
  uint32_t text_colour;
  FontSpec font;
  std::string text;        // text_out only
};

class RecordingSurface : public DrawSurface {
 public:
  RecordingSurface(int32_t w, int32_t h) : w_(w), h_(h) {}

  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }
  void set_pen(int32_t width, uint32_t colour) override;
  void set_brush(uint32_t colour) override;
  void set_font(const FontSpec& font) override;
  void set_text_colour(uint32_t colour) override;
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x_start,
           int32_t y_start, int32_t x_end, int32_t y_end) override;
  void move_to(int32_t x, int32_t y) override;
  void line_to(int32_t x, int32_t y) override;
  void text_out(int32_t x, int32_t y, const char* text, int32_t len) override;
  TextExtent text_extent(const char* text, int32_t len) override;
  void present(int32_t w, int32_t h) override;

  std::vector<DrawOp> ops;

 private:
  DrawOp make(DrawOpKind kind) const;

  int32_t w_;
  int32_t h_;
  int32_t pen_width_ = 1;
  uint32_t pen_colour_ = 0;
  uint32_t brush_colour_ = 0xFFFFFF;
  uint32_t text_colour_ = 0;
  FontSpec font_{0, 400, false, false, false};
};
