// The editor window on Linux: an Xlib child of the host's X11 window.
//
// Each window has its own display connection, so nothing here shares Xlib state with the
// host's toolkit. Events are read only on the host's idle calls (effEditIdle); a host that
// never calls it leaves them queued in the server, and closing drops them with the
// connection. The panel is painted into a cairo image (CairoSurface) and copied to the
// window; the name field's edit box is drawn over that copy. Requests that can fail
// because the host destroyed its window first run under an error trap, so an X error never
// reaches the host's handler, whose default ends the process.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cairo/cairo_surface.h"
#include "platform/editor_window.h"
#include "platform/window_invalidate.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/window_slots.h"

namespace {

constexpr unsigned long kDoubleClickMs = 400;  // a second press this soon is a double click
constexpr int32_t kDoubleClickSlop = 4;
constexpr int32_t kEventsPerIdle = 4096;      // a flood of events cannot hold the host's idle

std::atomic<bool> g_x_error{false};
int trap_handler(Display*, XErrorEvent*) {
  g_x_error.store(true);
  return 0;
}

// Swaps in a handler that only notes errors, for the requests of one call from the host.
struct ErrorTrap {
  Display* dpy;
  XErrorHandler previous;
  explicit ErrorTrap(Display* d) : dpy(d), previous(XSetErrorHandler(trap_handler)) {}
  ~ErrorTrap() {
    XSync(dpy, False);
    XSetErrorHandler(previous);
  }
};

}  // namespace

struct EditorWindow {
  Display* dpy;
  Window parent;
  Window win;
  bool alive;  // false once the server reports the window destroyed
  int32_t w, h, gui_width;
  EditorWindowHooks hooks;
  CairoSurface* surface;
  cairo_surface_t* target;
  int32_t slot;
  bool exposed;
  bool grabbed;
  unsigned long last_press_time;
  unsigned int last_press_button;
  int32_t last_press_x, last_press_y;
  EditBox edit;
};

namespace {

constexpr double kEditFontScale = 0.72;

void draw_edit_box(EditorWindow& w, cairo_t* cr) {
  const EditBox& b = w.edit;
  if (!b.visible || b.w <= 2 || b.h <= 2) return;
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, b.h * kEditFontScale);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double base = b.y + (b.h + fe.ascent - fe.descent) / 2.0;
  cairo_move_to(cr, b.x + 3, base);
  cairo_show_text(cr, b.text);
  char head[kEditBoxMaxChars + 1] = {};
  std::memcpy(head, b.text, static_cast<size_t>(b.cursor));
  cairo_text_extents_t te;
  cairo_text_extents(cr, head, &te);
  const double cx = static_cast<int>(b.x + 3 + te.x_advance) + 0.5;
  cairo_move_to(cr, cx, b.y + 2);
  cairo_line_to(cr, cx, b.y + b.h - 2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The cursor position nearest to a click at px inside the box.
int32_t edit_cursor_at(EditorWindow& w, int32_t px) {
  cairo_t* cr = cairo_create(w.target);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, w.edit.h * kEditFontScale);
  int32_t best = w.edit.len;
  char head[kEditBoxMaxChars + 1] = {};
  for (int32_t i = 0; i <= w.edit.len; ++i) {
    std::memcpy(head, w.edit.text, static_cast<size_t>(i));
    head[i] = 0;
    cairo_text_extents_t te;
    cairo_text_extents(cr, head, &te);
    if (w.edit.x + 3 + te.x_advance >= px - 2) {
      best = i;
      break;
    }
  }
  cairo_destroy(cr);
  return best;
}

// CairoSurface's present: the finished picture to the window, the edit box over it.
void present_to_window(void* ctx, cairo_surface_t* image, int32_t pw, int32_t ph) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  if (!w.alive || w.target == nullptr) return;
  cairo_t* cr = cairo_create(w.target);
  if (image != nullptr) {
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
  }
  draw_edit_box(w, cr);
  cairo_destroy(cr);
  cairo_surface_flush(w.target);
  XFlush(w.dpy);
}

void present_again(EditorWindow& w) {
  if (w.surface != nullptr) w.surface->present(w.w, w.h);
}

void op_invalidate(void* ctx) {
  const EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  window_slot_invalidate(reinterpret_cast<void*>(static_cast<uintptr_t>(w.win)));
}

// Typing goes to this window; an unmapped window cannot take the focus.
void take_focus(EditorWindow& w) {
  XWindowAttributes wa;
  if (w.alive && XGetWindowAttributes(w.dpy, w.win, &wa) && wa.map_state == IsViewable) {
    XSetInputFocus(w.dpy, w.win, RevertToParent, CurrentTime);
  }
}

void op_edit_show(void* ctx, int32_t x, int32_t y, int32_t bw, int32_t bh, const char* text) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  edit_box_show(w.edit, x, y, bw, bh, text);
  // The press that opened the box is the click into it.
  take_focus(w);
  present_again(w);
}

void op_edit_hide(void* ctx) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  edit_box_hide(w.edit, w.gui_width);
  present_again(w);
}

void op_edit_text(void* ctx, char* out, int32_t capacity) {
  edit_box_text(static_cast<EditorWindow*>(ctx)->edit, out, capacity);
}

EditKey edit_key_of(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return EditKey::backspace;
    case XK_Delete: case XK_KP_Delete: return EditKey::del;
    case XK_Left: case XK_KP_Left: return EditKey::left;
    case XK_Right: case XK_KP_Right: return EditKey::right;
    case XK_Home: case XK_KP_Home: return EditKey::home;
    case XK_End: case XK_KP_End: return EditKey::end;
    case XK_Return: case XK_KP_Enter: return EditKey::enter;
    case XK_Escape: return EditKey::escape;
    default: return EditKey::none;
  }
}

void on_key(EditorWindow& w, XKeyEvent& e) {
  if (!w.edit.visible) return;
  char typed[8] = {};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&e, typed, sizeof typed, &sym, nullptr);
  EditKey key = edit_key_of(sym);
  if (key == EditKey::none && n == 1) key = EditKey::character;
  if (key == EditKey::none) return;
  const bool done = edit_box_key(w.edit, key, typed[0]);
  present_again(w);
  if (done && w.hooks.edit_done != nullptr) w.hooks.edit_done(w.hooks.ctx);
}

MouseEvent mouse_event(MouseKind kind, MouseButton button, int32_t x, int32_t y, bool shift) {
  return MouseEvent{kind, button, x, y, shift, nullptr};
}

void on_press(EditorWindow& w, XButtonEvent& e) {
  if (e.button != Button1 && e.button != Button3) return;  // the wheel is not the editor's
  const MouseButton button = e.button == Button1 ? MouseButton::left : MouseButton::right;
  if (button == MouseButton::left && edit_box_contains(w.edit, e.x, e.y)) {
    w.edit.cursor = edit_cursor_at(w, e.x);
    take_focus(w);
    present_again(w);
    return;
  }
  // The window class of the Windows editor reports double clicks; the same here.
  const bool twice = e.button == w.last_press_button && e.time - w.last_press_time < kDoubleClickMs &&
                     std::abs(e.x - w.last_press_x) <= kDoubleClickSlop &&
                     std::abs(e.y - w.last_press_y) <= kDoubleClickSlop;
  w.last_press_button = twice ? 0 : e.button;
  w.last_press_time = e.time;
  w.last_press_x = e.x, w.last_press_y = e.y;
  if (twice) {
    w.hooks.mouse(w.hooks.ctx, mouse_event(MouseKind::double_click, button, e.x, e.y, false));
    return;
  }
  if (button == MouseButton::left) {
    w.grabbed = XGrabPointer(w.dpy, w.win, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, e.time) == GrabSuccess;
  }
  w.hooks.mouse(w.hooks.ctx, mouse_event(MouseKind::press, button, e.x, e.y, false));
}

void on_release(EditorWindow& w, XButtonEvent& e) {
  if (e.button != Button1 && e.button != Button3) return;
  const MouseButton button = e.button == Button1 ? MouseButton::left : MouseButton::right;
  if (button == MouseButton::left && w.grabbed) {
    XUngrabPointer(w.dpy, e.time);
    w.grabbed = false;
  }
  w.hooks.mouse(w.hooks.ctx, mouse_event(MouseKind::release, button, e.x, e.y, false));
}

void handle_event(EditorWindow& w, XEvent& e) {
  if (e.xany.window != w.win) return;
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) w.exposed = true;
      break;
    case ButtonPress: on_press(w, e.xbutton); break;
    case ButtonRelease: on_release(w, e.xbutton); break;
    case MotionNotify:
      w.hooks.mouse(w.hooks.ctx, mouse_event(MouseKind::move, MouseButton::left, e.xmotion.x, e.xmotion.y,
                                             (e.xmotion.state & ShiftMask) != 0));
      break;
    case KeyPress: on_key(w, e.xkey); break;
    case DestroyNotify: w.alive = false; break;
    default: break;
  }
}

void release(EditorWindow* w) {
  if (w->target != nullptr) cairo_surface_destroy(w->target);
  delete w->surface;
  window_slot_release(w->slot);
  if (w->dpy != nullptr) XCloseDisplay(w->dpy);
  delete w;
}

}  // namespace

uintptr_t editor_window_module_id() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&editor_window_module_id), &info) == 0) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

void editor_services_begin() {}
void editor_services_end() {}

// X11 has no window classes; every instance simply makes its own window.
void editor_window_register_class(const char*) {}
void editor_window_unregister_class(const char*) {}

EditorWindow* editor_window_open(void* parent, const char*, int32_t width, int32_t height, int32_t gui_width,
                                 const EditorWindowHooks& hooks) {
  const auto parent_id = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
  if (parent_id == 0 || width <= 0 || height <= 0 || hooks.paint == nullptr || hooks.mouse == nullptr) return nullptr;
  auto* w = new (std::nothrow) EditorWindow{};
  if (w == nullptr) return nullptr;
  w->slot = -1;
  w->w = width, w->h = height, w->gui_width = gui_width;
  w->hooks = hooks;
  edit_box_hide(w->edit, gui_width);
  w->dpy = XOpenDisplay(nullptr);
  if (w->dpy == nullptr) {
    release(w);
    return nullptr;
  }
  {
    ErrorTrap trap(w->dpy);
    g_x_error.store(false);
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(w->dpy, DefaultScreen(w->dpy));
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   StructureNotifyMask;
    w->win = XCreateWindow(w->dpy, parent_id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(w->dpy, w->win, "Window");
    XMapWindow(w->dpy, w->win);
  }
  XWindowAttributes wa{};
  if (g_x_error.load() || w->win == 0 || !XGetWindowAttributes(w->dpy, w->win, &wa)) {
    release(w);
    return nullptr;
  }
  w->parent = parent_id;
  w->alive = true;
  w->target = cairo_xlib_surface_create(w->dpy, w->win, wa.visual, width, height);
  w->surface = new (std::nothrow) CairoSurface(width, height);
  if (w->surface == nullptr || cairo_surface_status(w->target) != CAIRO_STATUS_SUCCESS) {
    XDestroyWindow(w->dpy, w->win);
    release(w);
    return nullptr;
  }
  w->surface->set_present(present_to_window, w);
  w->slot = window_slot_claim(w->win);
  window_invalidate_install(window_slot_invalidate);
  XFlush(w->dpy);
  return w;
}

void editor_window_close(EditorWindow* w) {
  if (w == nullptr) return;
  {
    ErrorTrap trap(w->dpy);
    if (w->grabbed) XUngrabPointer(w->dpy, CurrentTime);
    if (w->target != nullptr) {
      cairo_surface_finish(w->target);
    }
    if (w->alive) XDestroyWindow(w->dpy, w->win);
  }
  release(w);
}

void* editor_window_handle(const EditorWindow* w) {
  return w != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(w->win)) : nullptr;
}

EditorWindowOps editor_window_ops(EditorWindow* w) {
  return EditorWindowOps{w, op_invalidate, op_edit_show, op_edit_hide, op_edit_text};
}

void editor_window_idle(EditorWindow* w) {
  if (w == nullptr) return;
  ErrorTrap trap(w->dpy);
  for (int32_t i = 0; i < kEventsPerIdle && w->alive && XPending(w->dpy) > 0; ++i) {
    XEvent e;
    XNextEvent(w->dpy, &e);
    handle_event(*w, e);
  }
  if (!w->alive) return;
  if (window_slot_take(w->slot)) {
    w->hooks.paint(w->hooks.ctx, *w->surface);
    w->exposed = false;
  } else if (w->exposed) {
    present_again(*w);
    w->exposed = false;
  }
}
