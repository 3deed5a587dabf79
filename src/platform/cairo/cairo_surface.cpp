#include "platform/cairo/cairo_surface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kSansFace[] = "Liberation Sans";
constexpr int32_t kTextLimit = 255;   // bytes of one text drawn or measured
constexpr double kTwoPi = 6.283185307179586;

double channel(uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; }

// Latin-1 bytes as UTF-8, stopping at a terminator, so that any byte of a patch name can
// reach cairo, which refuses invalid UTF-8 and would stop drawing altogether.
int32_t latin1_to_utf8(const char* text, int32_t len, char* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < std::min(len, kTextLimit); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (b < 0x80) {
      out[n++] = static_cast<char>(b);
    } else {
      out[n++] = static_cast<char>(0xC0 | (b >> 6));
      out[n++] = static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  out[n] = 0;
  return n;
}

}  // namespace

CairoSurface::CairoSurface(int32_t w, int32_t h) : w_(std::max(w, 1)), h_(std::max(h, 1)) {
  image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
  cr_ = cairo_create(image_);
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  set_font(font_);
}

CairoSurface::~CairoSurface() {
  cairo_destroy(cr_);
  cairo_surface_destroy(image_);
}

void CairoSurface::set_source(uint32_t colour) {
  cairo_set_source_rgb(cr_, channel(colour, 0), channel(colour, 8), channel(colour, 16));
}

void CairoSurface::set_pen(int32_t width, uint32_t colour) {
  pen_width_ = std::max(width, 1);  // GDI draws a width-0 pen one pixel wide
  pen_colour_ = colour;
}

void CairoSurface::set_brush(uint32_t colour) { brush_colour_ = colour; }

void CairoSurface::set_text_colour(uint32_t colour) { text_colour_ = colour; }

void CairoSurface::set_font(const FontSpec& font) {
  font_ = font;
  const int32_t cell = std::clamp(font.height < 0 ? -font.height : font.height, 1, 1000);
  cairo_select_font_face(cr_, kSansFace,
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A GDI height is the cell (ascent + descent), a cairo size the em: scale by the face's
  // ratio of the two.
  cairo_set_font_size(cr_, cell);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  const double ratio = fe.ascent + fe.descent > 0 ? cell / (fe.ascent + fe.descent) : 1.0;
  font_size_ = cell * ratio;
  font_ascent_ = fe.ascent * ratio;
  cairo_set_font_size(cr_, font_size_);
}

void CairoSurface::stroke_with_pen() {
  set_source(pen_colour_);
  cairo_set_line_width(cr_, pen_width_);
  cairo_stroke(cr_);
}

// Odd widths stroke through pixel centres, even widths along pixel edges.
static double pen_offset(int32_t width) { return (width & 1) ? 0.5 : 0.0; }

void CairoSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  set_source(brush_colour_);
  cairo_fill(cr_);
  const double o = pen_offset(pen_width_);
  cairo_rectangle(cr_, left + o, top + o, right - left - 2 * o, bottom - top - 2 * o);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  stroke_with_pen();
}

void CairoSurface::ellipse_path(double cx, double cy, double rx, double ry) {
  // A zero scale would leave cairo's matrix singular and stop all drawing.
  cairo_save(cr_);
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, std::max(rx, 0.01), std::max(ry, 0.01));
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, kTwoPi);
  cairo_restore(cr_);
}

void CairoSurface::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  // The outline runs through the centres of the outermost pixels inside the box.
  const double cx = 0.5 * (left + right), cy = 0.5 * (top + bottom);
  const double rx = 0.5 * (right - left - 1), ry = 0.5 * (bottom - top - 1);
  ellipse_path(cx, cy, rx, ry);
  set_source(brush_colour_);
  cairo_fill_preserve(cr_);
  stroke_with_pen();
}

void CairoSurface::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x_start,
                       int32_t y_start, int32_t x_end, int32_t y_end) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  const double cx = 0.5 * (left + right), cy = 0.5 * (top + bottom);
  const double rx = std::max(0.5 * (right - left - 1), 0.01);
  const double ry = std::max(0.5 * (bottom - top - 1), 0.01);
  // Ray angles in the unit circle the ellipse is scaled from, through the pixels' centres.
  const double a1 = std::atan2((y_start + 0.5 - cy) / ry, (x_start + 0.5 - cx) / rx);
  double a2 = std::atan2((y_end + 0.5 - cy) / ry, (x_end + 0.5 - cx) / rx);
  if (a2 == a1) a2 = a1 - kTwoPi;
  cairo_save(cr_);
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, rx, ry);
  cairo_new_sub_path(cr_);
  // y points down, so counterclockwise on the screen is cairo's decreasing angle.
  cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
  cairo_restore(cr_);
  cairo_set_line_cap(cr_, pen_width_ > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  stroke_with_pen();
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void CairoSurface::move_to(int32_t x, int32_t y) {
  cur_x_ = x;
  cur_y_ = y;
}

void CairoSurface::line_to(int32_t x, int32_t y) {
  const double dx = x - cur_x_, dy = y - cur_y_;
  const double major = std::max(std::fabs(dx), std::fabs(dy));
  if (major > 0) {
    double x0 = cur_x_ + 0.5, y0 = cur_y_ + 0.5, x1 = x + 0.5, y1 = y + 0.5;
    if (pen_width_ == 1) {
      // Half a pixel back along the line: it then covers the first pixel fully and stops
      // before the end point, as GDI's cosmetic lines do.
      x0 -= 0.5 * dx / major, y0 -= 0.5 * dy / major;
      x1 -= 0.5 * dx / major, y1 -= 0.5 * dy / major;
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    } else {
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    }
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    stroke_with_pen();
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  }
  cur_x_ = x;
  cur_y_ = y;
}

void CairoSurface::text_out(int32_t x, int32_t y, const char* text, int32_t len) {
  if (text == nullptr || len <= 0) return;
  char utf8[2 * kTextLimit + 1];
  if (latin1_to_utf8(text, len, utf8) == 0) return;
  cairo_text_extents_t te;
  cairo_text_extents(cr_, utf8, &te);
  set_source(text_colour_);
  cairo_move_to(cr_, x, y + font_ascent_);
  cairo_show_text(cr_, utf8);
  cairo_new_path(cr_);
  // Underline and strike-out as bars below the baseline and through the x-height.
  const double bar = std::max(1.0, std::floor(font_size_ / 14.0));
  if (font_.underline) cairo_rectangle(cr_, x, std::floor(y + font_ascent_ + 1), te.x_advance, bar);
  if (font_.strikeout) cairo_rectangle(cr_, x, std::floor(y + font_ascent_ * 0.65), te.x_advance, bar);
  if (font_.underline || font_.strikeout) cairo_fill(cr_);
}

TextExtent CairoSurface::text_extent(const char* text, int32_t len) {
  const int32_t cell = std::clamp(font_.height < 0 ? -font_.height : font_.height, 1, 1000);
  if (text == nullptr || len <= 0) return TextExtent{0, cell};
  char utf8[2 * kTextLimit + 1];
  latin1_to_utf8(text, len, utf8);
  cairo_text_extents_t te;
  cairo_text_extents(cr_, utf8, &te);
  return TextExtent{static_cast<int32_t>(std::lround(te.x_advance)), cell};
}

void CairoSurface::present(int32_t w, int32_t h) {
  cairo_surface_flush(image_);
  if (present_ != nullptr) present_(present_ctx_, image_, w, h);
}

bool CairoSurface::write_png(const char* path) {
  cairo_surface_flush(image_);
  return cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_write_to_png(image_, path) == CAIRO_STATUS_SUCCESS;
}

uint32_t CairoSurface::pixel(int32_t x, int32_t y) {
  cairo_surface_flush(image_);
  const unsigned char* data = cairo_image_surface_get_data(image_);
  if (data == nullptr || x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  const int stride = cairo_image_surface_get_stride(image_);
  uint32_t xrgb;
  const unsigned char* p = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  xrgb = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16;
  // Native 0x00RRGGBB to GDI 0x00BBGGRR.
  return ((xrgb & 0xFF) << 16) | (xrgb & 0xFF00) | ((xrgb >> 16) & 0xFF);
}
