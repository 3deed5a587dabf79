// GDI's pixel rules on the cairo back end, read back from the image.
#include <gtest/gtest.h>

#include "platform/cairo/cairo_surface.h"

namespace {

// Colours are in GDI's COLORREF order, 0x00BBGGRR: red is the low byte, so 0x0000FF is red and
// 0xFF0000 is blue. White doubles as the untouched background, so a new surface must start out
// white.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

TEST(CairoSurface, RectangleExcludesRightAndBottomEdges) {
  CairoSurface s(16, 16);
  s.set_pen(1, kRed);
  s.set_brush(kBlue);
  s.rectangle(2, 3, 8, 9);
  // Columns 2 to 7 and rows 3 to 8 are covered; the outline lies on the last covered pixels, not
  // on edges 8 and 9.
  EXPECT_EQ(s.pixel(2, 3), kRed);
  EXPECT_EQ(s.pixel(7, 8), kRed);
  EXPECT_EQ(s.pixel(7, 5), kRed);
  EXPECT_EQ(s.pixel(4, 5), kBlue);
  EXPECT_EQ(s.pixel(8, 5), kWhite);
  EXPECT_EQ(s.pixel(4, 9), kWhite);
  EXPECT_EQ(s.pixel(1, 5), kWhite);
}

TEST(CairoSurface, LineExcludesItsEndPoint) {
  CairoSurface s(16, 16);
  s.set_pen(1, kRed);
  s.move_to(2, 4);
  s.line_to(7, 4);
  // The first line leaves (7, 4) unpainted but makes it the current position, so this one starts
  // there and closes the corner.
  s.line_to(7, 10);
  for (int x = 2; x < 7; ++x) EXPECT_EQ(s.pixel(x, 4), kRed) << x;
  for (int y = 4; y < 10; ++y) EXPECT_EQ(s.pixel(7, y), kRed) << y;
  EXPECT_EQ(s.pixel(7, 10), kWhite);
  EXPECT_EQ(s.pixel(1, 4), kWhite);
  EXPECT_EQ(s.pixel(2, 5), kWhite);
}

TEST(CairoSurface, ArcRunsCounterclockwiseOnTheScreen) {
  CairoSurface s(40, 40);
  s.set_pen(3, kRed);
  // From the ray to the right (0°) counterclockwise to the ray upward (90°): the upper
  // right quarter, the other three stay white.
  s.arc(0, 0, 41, 41, 40, 20, 20, 0);
  // This point is 14 right of and 14 above the centre (20, 20), about 19.8 away and so under the
  // 3-wide pen. The other three are its mirror images.
  EXPECT_EQ(s.pixel(34, 6), kRed);
  EXPECT_EQ(s.pixel(34, 34), kWhite);
  EXPECT_EQ(s.pixel(6, 6), kWhite);
  EXPECT_EQ(s.pixel(6, 34), kWhite);
}

TEST(CairoSurface, EllipseStaysInsideItsBox) {
  CairoSurface s(20, 20);
  s.set_pen(1, kRed);
  s.set_brush(kBlue);
  s.ellipse(0, 0, 11, 11);
  EXPECT_EQ(s.pixel(5, 5), kBlue);
  EXPECT_NE(s.pixel(5, 0), kWhite);
  EXPECT_NE(s.pixel(10, 5), kWhite);
  EXPECT_EQ(s.pixel(11, 5), kWhite);
  EXPECT_EQ(s.pixel(5, 11), kWhite);
}

TEST(CairoSurface, TextCellHasTheRequestedHeight) {
  CairoSurface s(200, 40);
  s.set_font(FontSpec{16, 400, false, false, false});
  const TextExtent e = s.text_extent("Param.1", 7);
  EXPECT_EQ(e.cy, 16);
  EXPECT_GT(e.cx, 30);
  EXPECT_LT(e.cx, 80);
  s.set_text_colour(0);
  s.text_out(10, 10, "Param.1", 7);
  bool inked = false, outside = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      if (s.pixel(x, y) == kWhite) continue;
      inked = true;
      // One column of slack on either side allows for glyph edges spilling past the advance width;
      // rows get none and must stay within 10 to 25.
      outside |= y < 10 || y >= 26 || x < 9 || x > 10 + e.cx + 1;
    }
  EXPECT_TRUE(inked);
  EXPECT_FALSE(outside);
}

TEST(CairoSurface, AnyTextBytesLeaveTheSurfaceWorking) {
  CairoSurface s(30, 30);
  s.set_font(FontSpec{12, 400, false, false, false});
  // The high bytes are not valid UTF-8. Cairo keeps a context in its error state once a call
  // fails, so the rectangle drawn afterwards is the real check.
  const char bytes[] = {'\xff', '\xfe', '\x80', 'A', '\x01'};
  s.text_out(0, 0, bytes, sizeof bytes);
  s.text_extent(bytes, sizeof bytes);
  s.set_pen(1, kRed);
  s.set_brush(kRed);
  s.rectangle(20, 20, 25, 25);
  EXPECT_EQ(s.pixel(22, 22), kRed);
  EXPECT_EQ(cairo_surface_status(s.image()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoSurface, DegenerateShapesDoNotStopDrawing) {
  CairoSurface s(30, 30);
  s.set_pen(1, kRed);
  s.set_brush(kRed);
  // Zero height here and zero width below can collapse a scaling matrix, another error that cairo
  // would keep.
  s.ellipse(5, 5, 6, 5);
  s.arc(5, 5, 6, 6, 5, 5, 5, 5);
  s.rectangle(4, 4, 4, 9);
  s.rectangle(20, 20, 25, 25);
  EXPECT_EQ(s.pixel(22, 22), kRed);
}

}  // namespace
