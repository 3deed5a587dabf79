/*
 * Drawing goes into a bitmap selected in a memory context, and present copies it to the window.
 * The context holds the current pen, brush, font, text colour and position, so each drawing call
 * passes straight to GDI. Without a memory context those calls do nothing.
 */
#include "platform/win32/gdi_surface.h"

#include <initializer_list>

GdiSurface::GdiSurface(HWND window, int32_t w, int32_t h) : window_(window), w_(w), h_(h) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  mem_ = CreateCompatibleDC(dc);
  bitmap_ = CreateCompatibleBitmap(dc, w, h);
  ReleaseDC(window, dc);
  // Whichever of the two was made stays in its member for the destructor to free; the first_
  // members stay null and are skipped there.
  if (mem_ == nullptr || bitmap_ == nullptr) return;
  first_bitmap_ = SelectObject(mem_, bitmap_);
  SetBkMode(mem_, TRANSPARENT);
  PatBlt(mem_, 0, 0, w, h, WHITENESS);
  // These must be read before any setter runs, while the context still holds its stock objects.
  first_pen_ = GetCurrentObject(mem_, OBJ_PEN);
  first_brush_ = GetCurrentObject(mem_, OBJ_BRUSH);
  first_font_ = GetCurrentObject(mem_, OBJ_FONT);
}

GdiSurface::~GdiSurface() {
  if (mem_ != nullptr) {
    // The context's own objects go back in before the editor's are deleted.
    if (first_pen_ != nullptr) SelectObject(mem_, first_pen_);
    if (first_brush_ != nullptr) SelectObject(mem_, first_brush_);
    if (first_font_ != nullptr) SelectObject(mem_, first_font_);
    if (first_bitmap_ != nullptr) SelectObject(mem_, first_bitmap_);
    DeleteDC(mem_);
  }
  // By now no context has these selected; GDI does not delete a pen, brush or font that is still
  // selected.
  for (HGDIOBJ o : {pen_, brush_, font_}) {
    if (o != nullptr) DeleteObject(o);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

// Takes ownership of made in every case. A null made, from a failed creation, leaves the held
// object selected and in use.
void GdiSurface::replace(HGDIOBJ& held, HGDIOBJ made) {
  if (mem_ == nullptr || made == nullptr) {
    // With no context to select it into, the new object would otherwise leak.
    if (made != nullptr) DeleteObject(made);
    return;
  }
  // Selecting first releases the held object from the context, which is what allows the next line
  // to delete it.
  SelectObject(mem_, made);
  if (held != nullptr) DeleteObject(held);
  held = made;
}

void GdiSurface::set_pen(int32_t width, uint32_t colour) { replace(pen_, CreatePen(PS_SOLID, width, colour)); }
void GdiSurface::set_brush(uint32_t colour) { replace(brush_, CreateSolidBrush(colour)); }

void GdiSurface::set_font(const FontSpec& f) {
  // A positive height asks GDI for the cell height, a negative one for the character height; width
  // 0 lets it choose the matching proportions.
  replace(font_, CreateFontA(f.height, 0, 0, 0, f.weight, f.italic, f.underline, f.strikeout, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, nullptr));
}

void GdiSurface::set_text_colour(uint32_t colour) {
  if (mem_ != nullptr) SetTextColor(mem_, colour);
}

void GdiSurface::rectangle(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (mem_ != nullptr) Rectangle(mem_, l, t, r, b);
}
void GdiSurface::ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (mem_ != nullptr) Ellipse(mem_, l, t, r, b);
}
void GdiSurface::arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
  if (mem_ != nullptr) Arc(mem_, l, t, r, b, xs, ys, xe, ye);
}
void GdiSurface::move_to(int32_t x, int32_t y) {
  if (mem_ != nullptr) MoveToEx(mem_, x, y, nullptr);
}
void GdiSurface::line_to(int32_t x, int32_t y) {
  if (mem_ != nullptr) LineTo(mem_, x, y);
}
void GdiSurface::text_out(int32_t x, int32_t y, const char* text, int32_t len) {
  if (mem_ != nullptr && text != nullptr && len > 0) TextOutA(mem_, x, y, text, len);
}

TextExtent GdiSurface::text_extent(const char* text, int32_t len) {
  SIZE size{0, 0};
  // Zero length is let through here, unlike in text_out; a skipped call leaves the extent 0 × 0.
  if (mem_ != nullptr && text != nullptr && len >= 0) GetTextExtentPoint32A(mem_, text, len, &size);
  return TextExtent{size.cx, size.cy};
}

void GdiSurface::present(int32_t w, int32_t h) {
  if (mem_ == nullptr) return;
  // During WM_PAINT the context from BeginPaint is used, which clips the copy to the invalid
  // region; its owner ends it, so it is not released here. At other times a window context is
  // borrowed for the one copy.
  if (paint_dc_ != nullptr) {
    BitBlt(paint_dc_, 0, 0, w, h, mem_, 0, 0, SRCCOPY);
    return;
  }
  HDC dc = GetDC(window_);
  if (dc == nullptr) return;
  BitBlt(dc, 0, 0, w, h, mem_, 0, 0, SRCCOPY);
  ReleaseDC(window_, dc);
}
