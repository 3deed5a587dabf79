// The cairo drawing back end: GDI's operations and pixel rules onto a cairo image surface.
//
// It serves the Linux editor window (the window layer copies the image to its window in
// present) and the headless PNG snapshot. How GDI's rules map onto cairo, whose
// coordinates run along pixel edges rather than through pixel centres:
//   - A pen of odd width strokes through pixel centres (half-pixel offset), so a width-1
//     outline lands exactly on one row or column of pixels, as in GDI.
//   - rectangle and ellipse fill [left, right) × [top, bottom) and stroke the outline through
//     the centres of the outermost pixels, so the right and bottom edges stay excluded.
//   - arc runs counterclockwise on the screen: with y pointing down that is cairo's negative
//     direction. Wide pens have round caps, like GDI's geometric pens.
//   - A width-1 line_to covers the pixels from the start up to, not including, the end
//     point along its major axis; wider lines run centre to centre with round caps.
//   - The ANSI font with no face name is "Liberation Sans" (fontconfig substitutes another
//     sans face when it is missing), sized so that ascent + descent equals the requested
//     cell height; text bytes are read as Latin-1.
// Where it differs: curves, diagonal lines and text are antialiased, where GDI sets whole
// pixels; glyph shapes and advances are those of the substituted face.
#pragma once

#include <cairo.h>

#include "platform/draw/draw_surface.h"

class CairoSurface : public DrawSurface {
 public:
  using PresentProc = void (*)(void* ctx, cairo_surface_t* image, int32_t w, int32_t h);

  // An image of w × h pixels, white until drawn. A failed allocation leaves a surface on
  // which drawing does nothing and write_png fails.
  CairoSurface(int32_t w, int32_t h);
  ~CairoSurface() override;
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;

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

  // The window layer's copy to its window; without one, present only flushes.
  void set_present(PresentProc proc, void* ctx) { present_ = proc, present_ctx_ = ctx; }
  cairo_surface_t* image() { return image_; }
  // The picture as a PNG file; false when the surface or the file failed.
  bool write_png(const char* path);
  // Colour of one pixel as 0x00BBGGRR (tests, snapshots).
  uint32_t pixel(int32_t x, int32_t y);

 private:
  void set_source(uint32_t colour);
  void ellipse_path(double cx, double cy, double rx, double ry);
  void stroke_with_pen();

  int32_t w_;
  int32_t h_;
  cairo_surface_t* image_;
  cairo_t* cr_;
  int32_t pen_width_ = 1;
  uint32_t pen_colour_ = 0;
  uint32_t brush_colour_ = 0xFFFFFF;
  uint32_t text_colour_ = 0;
  FontSpec font_{12, 400, false, false, false};
  double font_size_ = 12.0;   // cairo em size that gives the requested cell height
  double font_ascent_ = 10.0;
  int32_t cur_x_ = 0;
  int32_t cur_y_ = 0;
  PresentProc present_ = nullptr;
  void* present_ctx_ = nullptr;
};
