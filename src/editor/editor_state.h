// What the editor keeps between window messages, and the events it is driven by.
//
// Drawing and interaction run on the thread that dispatches the editor window's messages.
// They see the window only through EditorWindowOps (invalidate, the native edit box of the
// name field), so that every press, drag and paint also runs headless: the window layer
// gives the real operations, tests a fake. Mouse events are plain records in client pixels.
#pragma once

#include <cstdint>

struct PluginCore;
struct Control;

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

struct EditorState {
  PluginCore* core;
  // The plug-in object's `ready` flag: construction has finished. Null reads as ready.
  bool (*ready)(const void* plugin);
  const void* plugin;
  EditorWindowOps window;
  Control* focus;   // entry of the last press; a focused text_field has its edit box open
  Control* drag;    // entry being pressed or dragged
  int32_t last_x;
  int32_t last_y;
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

// Starts an editor record for a core: nothing focused or dragged.
void editor_state_init(EditorState& ed, PluginCore* core);
// True when the plug-in object has finished its construction.
bool editor_ready(const EditorState& ed);
