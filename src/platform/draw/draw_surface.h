// The drawing seam: the few GDI operations the editor paints with, and their pixel rules.
//
// The editor draws every picture through one DrawSurface, an off-screen surface of the
// window's size. The surface holds one current pen, brush, font and text colour, as a GDI
// memory context does after SelectObject; setting one replaces the previous one, so at most
// one of each made by the editor exists at a time. Coordinates are surface pixels with the
// origin at the top-left corner and y pointing down; colours are GDI values 0x00BBGGRR.
//
// Pixel rules every back end follows (those of GDI):
//   rectangle, ellipse  outline with the current pen, interior filled with the current brush;
//                       the right and bottom edges are excluded, so rectangle(0, 0, 4, 4)
//                       touches the pixels 0 to 3.
//   arc                 the outline of the ellipse in the bounding box, counterclockwise on
//                       the screen from the ray through the start point to the ray through
//                       the end point; equal rays draw the whole ellipse.
//   move_to, line_to    line_to draws from the current position to the point, excluding the
//                       point itself, and makes it the current position.
//   text_out            the text's cell has its top-left corner at the point; the background
//                       stays (transparent mode).
//   text_extent         width of the text and height of its cell.
//
// Back ends: recording (tests), cairo (Linux window and PNG snapshot), Win32 GDI (Windows).
#pragma once

#include <cstdint>

struct FontSpec {
  int32_t height;   // cell height in pixels, as CreateFontA takes it
  int32_t weight;   // 400 normal, 700 bold
  bool italic;
  bool underline;
  bool strikeout;
};

struct TextExtent {
  int32_t cx;
  int32_t cy;
};

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;

  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;

  // CreatePen(PS_SOLID, width, colour), selected.
  virtual void set_pen(int32_t width, uint32_t colour) = 0;
  // CreateSolidBrush(colour), selected.
  virtual void set_brush(uint32_t colour) = 0;
  // CreateFontA with the ANSI character set and no face name, selected.
  virtual void set_font(const FontSpec& font) = 0;
  // SetTextColor.
  virtual void set_text_colour(uint32_t colour) = 0;

  // Rectangle, Ellipse, Arc.
  virtual void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x_start,
                   int32_t y_start, int32_t x_end, int32_t y_end) = 0;
  // MoveToEx, LineTo.
  virtual void move_to(int32_t x, int32_t y) = 0;
  virtual void line_to(int32_t x, int32_t y) = 0;
  // TextOutA and GetTextExtentPoint32A over len bytes of text (no terminator needed).
  virtual void text_out(int32_t x, int32_t y, const char* text, int32_t len) = 0;
  virtual TextExtent text_extent(const char* text, int32_t len) = 0;

  // Copies the area 0, 0, w, h of the finished surface to the window (BitBlt between
  // BeginPaint and EndPaint). A surface without a window keeps the picture.
  virtual void present(int32_t w, int32_t h) = 0;
};
