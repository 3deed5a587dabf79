// The link between a synth instance and its editor window: the window's handle while it is
// open, the pending full redraws, the head of the control list and the panel's colours.
// The front end's editor object sets the window; the synth side asks for redraws and marks
// entries dirty; drawing and interaction read the list and the colours.
#pragma once

#include <atomic>
#include <cstdint>

struct Control;

inline constexpr int kDropPathLen = 264;

struct EditorLink {
  void* gui_window;         // the editor's window while it is open, else null
  int32_t redraw_all;       // pending full redraws of the editor
  Control* control_list;
  uint32_t line_colour;
  uint32_t back_colour;
  char drop_path[kDropPathLen];  // last file dropped on the editor
};

// The window handle and the count of pending full redraws are shared by the audio thread
// (redraw bits after a block), the host's threads (program changes, state loads) and the
// editor's thread (open, close, paint): every access goes through these atomics.
inline void* link_window(const EditorLink& l) {
  return std::atomic_ref<void*>(const_cast<void*&>(l.gui_window)).load();
}
inline void link_set_window(EditorLink& l, void* window) { std::atomic_ref<void*>(l.gui_window).store(window); }
inline int32_t link_redraws(const EditorLink& l) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(l.redraw_all)).load();
}
inline void link_set_redraws(EditorLink& l, int32_t n) { std::atomic_ref<int32_t>(l.redraw_all).store(n); }
inline void link_add_redraws(EditorLink& l, int32_t n) { std::atomic_ref<int32_t>(l.redraw_all).fetch_add(n); }
