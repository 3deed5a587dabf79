// What a window gives the code that draws and handles a panel, as plain records: the
// window's services (invalidate, the single-line edit box) and mouse events in client pixels.
#pragma once

#include <cstdint>

// The window's services that interaction needs. Every operation may be null.
struct EditorWindowOps {
  void* ctx;
  // InvalidateRect of the whole window without erasing.
  void (*invalidate)(void* ctx);
  // Moves the edit box onto the rectangle (scaled pixels) with the text, repainting it.
  void (*edit_show)(void* ctx, int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
  // Moves the edit box out of sight (x = gui_width, y = 0, 1 × 1).
  void (*edit_hide)(void* ctx);
  // GetWindowTextA: at most capacity − 1 characters and a terminator.
  void (*edit_text)(void* ctx, char* out, int32_t capacity);
};

enum class MouseKind : uint8_t { press, move, release, double_click, drop };
enum class MouseButton : uint8_t { left, right };

struct MouseEvent {
  MouseKind kind;
  MouseButton button;
  int32_t x;               // client pixels; for a drop, the pointer minus the window's corner
  int32_t y;
  bool shift;              // Shift held (moves only)
  const char* drop_path;   // first dropped file, drops only; may be null
};
