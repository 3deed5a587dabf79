// The Win32 GDI drawing back end: the editor's off-screen surface, a memory drawing context
// with a bitmap compatible with the window, copied to the window with BitBlt.
//
// GDI's own calls, so its pixel rules hold as they are. Each pen, brush and font the editor
// sets replaces the previous one: the new object is selected, and the one it replaced is
// deleted, so at most one of each exists at a time.
#pragma once

#include <windows.h>

#include "platform/draw/draw_surface.h"

class GdiSurface : public DrawSurface {
 public:
  // A memory context and bitmap of w × h compatible with the window's context, white,
  // background mode transparent. ok() is false when GDI could not make them.
  GdiSurface(HWND window, int32_t w, int32_t h);
  ~GdiSurface() override;
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  bool ok() const { return mem_ != nullptr && bitmap_ != nullptr; }
  // The context of BeginPaint while a WM_PAINT is being handled; null otherwise.
  void set_paint_dc(HDC dc) { paint_dc_ = dc; }
  HDC memory_dc() const { return mem_; }

  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }
  void set_pen(int32_t width, uint32_t colour) override;
  void set_brush(uint32_t colour) override;
  void set_font(const FontSpec& font) override;
  void set_text_colour(uint32_t colour) override;
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x_start, int32_t y_start,
           int32_t x_end, int32_t y_end) override;
  void move_to(int32_t x, int32_t y) override;
  void line_to(int32_t x, int32_t y) override;
  void text_out(int32_t x, int32_t y, const char* text, int32_t len) override;
  TextExtent text_extent(const char* text, int32_t len) override;
  void present(int32_t w, int32_t h) override;

 private:
  void replace(HGDIOBJ& held, HGDIOBJ made);

  HWND window_;
  int32_t w_;
  int32_t h_;
  HDC mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ first_bitmap_ = nullptr;
  HGDIOBJ first_pen_ = nullptr;
  HGDIOBJ first_brush_ = nullptr;
  HGDIOBJ first_font_ = nullptr;
  HGDIOBJ pen_ = nullptr;
  HGDIOBJ brush_ = nullptr;
  HGDIOBJ font_ = nullptr;
  HDC paint_dc_ = nullptr;
};
