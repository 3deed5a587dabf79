// The editor's own window inside the host's window, as each platform gives it.
//
// The editor object (zinGui) knows no operating system: it opens and closes its window
// through these operations and hears back through EditorWindowHooks. The window owns its
// off-screen drawing surface and the name field's edit box, and translates the platform's
// mouse input into MouseEvent records. Linux: an Xlib child window whose events are read on
// the host's idle calls, drawn with cairo, with a small edit box of its own. Windows: a
// Win32 child window with its window procedure, drawn with GDI, with the native edit box.
// Every operation runs on the host's user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_events.h"

class DrawSurface;

struct EditorWindowHooks {
  void* ctx;
  // The window needs painting: paint the panel into the surface and present it.
  void (*paint)(void* ctx, DrawSurface& surface);
  // One mouse event; false sends the message on to default processing.
  bool (*mouse)(void* ctx, const MouseEvent& ev);
  // The user ended the edit inside the edit box (Enter or Escape in the Linux edit box).
  void (*edit_done)(void* ctx);
};

struct EditorWindow;

// The editor object's thread services: OleInitialize when an editor object is made,
// OleUninitialize when it is destroyed (Windows); nothing on Linux.
void editor_services_begin();
void editor_services_end();

// An identifier of this module for the window class name ("VST_%s_%X").
uintptr_t editor_window_module_id();
// Registers the window class once per module; a class that already exists serves as it is.
void editor_window_register_class(const char* class_name);
void editor_window_unregister_class(const char* class_name);

// Makes the child window of parent (an HWND on Windows, an X11 window id on Linux) at 0, 0
// of width × height, its edit box (out of sight) and its off-screen surface. gui_width is
// where the edit box goes when it is hidden. Null when the window could not be made.
EditorWindow* editor_window_open(void* parent, const char* class_name, int32_t width, int32_t height,
                                 int32_t gui_width, const EditorWindowHooks& hooks);
// Destroys the window, its edit box and its surface. Null does nothing.
void editor_window_close(EditorWindow* w);
// What the editor link's window holds while the window is open: the HWND, or the X11 window
// id. window_invalidate accepts it from any thread.
void* editor_window_handle(const EditorWindow* w);
// The edit box and invalidation for the interaction code.
EditorWindowOps editor_window_ops(EditorWindow* w);
// The host's idle call: on Linux, reads and handles every pending event and paints what was
// invalidated; on Windows the window procedure does this and idle does nothing.
void editor_window_idle(EditorWindow* w);

// The file dialogs of the patch commands: owner is the dialog's owner window (the handle
// editor_window_handle gives, or null), start_folder where it opens (may be empty).
bool editor_window_choose_path(void* owner, const char* start_folder, bool save, char* path, size_t capacity);
