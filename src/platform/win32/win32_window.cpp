// The editor window on Windows: a Win32 child of the host's window, one window class per
// module name shared by every instance, the native edit box for the name, file drops, and
// the panel painted into a GDI memory surface and copied in WM_PAINT.
//
// Window messages come from outside: every position is read as the signed 16-bit halves
// of lParam, a window whose editor has gone falls through to default processing, and a
// dropped path longer than its buffer is refused rather than cut.
#include <windows.h>
#include <shellapi.h>
#include <ole2.h>

#include <cstring>
#include <new>

#include "platform/editor_window.h"
#include "platform/win32/gdi_surface.h"

namespace {

constexpr int kEditId = 1;
constexpr UINT kDropPathLen = 260;

HINSTANCE module_instance() {
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&module_instance), &m);
  return m;
}

}  // namespace

struct EditorWindow {
  HWND hwnd;
  HWND edit;
  GdiSurface* surface;
  EditorWindowHooks hooks;
  int32_t w, h, gui_width;
};

namespace {

int32_t pos_x(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lp))); }
int32_t pos_y(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(lp))); }

bool send_mouse(EditorWindow& w, MouseKind kind, MouseButton button, LPARAM lp, bool shift) {
  return w.hooks.mouse(w.hooks.ctx, MouseEvent{kind, button, pos_x(lp), pos_y(lp), shift, nullptr});
}

bool shift_down() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// The first dropped file, when its path fits the buffer; the pointer relative to the
// window's top-left corner in screen coordinates.
void on_drop(EditorWindow& w, HDROP drop) {
  char path[kDropPathLen] = {};
  const UINT needed = DragQueryFileA(drop, 0, nullptr, 0);
  const bool fits = needed > 0 && needed < kDropPathLen && DragQueryFileA(drop, 0, path, kDropPathLen) == needed;
  DragFinish(drop);
  if (!fits) return;
  POINT pt{};
  RECT r{};
  GetCursorPos(&pt);
  GetWindowRect(w.hwnd, &r);
  w.hooks.mouse(w.hooks.ctx, MouseEvent{MouseKind::drop, MouseButton::left, pt.x - r.left, pt.y - r.top, false, path});
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only the window's own creation attaches the editor: anyone may send WM_CREATE to a
  // window, and a later one (or one without creation data) must not rebind or crash it.
  if (msg == WM_CREATE && lp != 0 && GetWindowLongPtrA(hwnd, GWLP_USERDATA) == 0) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
    auto* w = static_cast<EditorWindow*>(cs->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    if (w != nullptr) {
      w->hwnd = hwnd;
      DragAcceptFiles(hwnd, TRUE);
      w->edit = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), cs->hInstance, nullptr);
    }
    return 0;
  }
  auto* w = reinterpret_cast<EditorWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (w == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      if (send_mouse(*w, MouseKind::press, MouseButton::left, lp, false)) return 0;
      break;
    case WM_RBUTTONDOWN:
      if (send_mouse(*w, MouseKind::press, MouseButton::right, lp, false)) return 0;
      break;
    case WM_LBUTTONUP:
      ReleaseCapture();
      if (send_mouse(*w, MouseKind::release, MouseButton::left, lp, false)) return 0;
      break;
    case WM_RBUTTONUP:
      if (send_mouse(*w, MouseKind::release, MouseButton::right, lp, false)) return 0;
      break;
    case WM_MOUSEMOVE:
      if (send_mouse(*w, MouseKind::move, MouseButton::left, lp, shift_down())) return 0;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      if (send_mouse(*w, MouseKind::double_click, msg == WM_LBUTTONDBLCLK ? MouseButton::left : MouseButton::right,
                     lp, false))
        return 0;
      break;
    case WM_DROPFILES:
      on_drop(*w, reinterpret_cast<HDROP>(wp));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (w->surface != nullptr && dc != nullptr) {
        w->surface->set_paint_dc(dc);
        w->hooks.paint(w->hooks.ctx, *w->surface);
        w->surface->set_paint_dc(nullptr);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void op_invalidate(void* ctx) { InvalidateRect(static_cast<EditorWindow*>(ctx)->hwnd, nullptr, FALSE); }

void op_edit_show(void* ctx, int32_t x, int32_t y, int32_t bw, int32_t bh, const char* text) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  if (w.edit == nullptr) return;
  SetWindowTextA(w.edit, text != nullptr ? text : "");
  MoveWindow(w.edit, x, y, bw, bh, TRUE);
}

void op_edit_hide(void* ctx) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  if (w.edit != nullptr) MoveWindow(w.edit, w.gui_width, 0, 1, 1, TRUE);
}

void op_edit_text(void* ctx, char* out, int32_t capacity) {
  EditorWindow& w = *static_cast<EditorWindow*>(ctx);
  if (out == nullptr || capacity <= 0) return;
  out[0] = 0;
  if (w.edit != nullptr) GetWindowTextA(w.edit, out, capacity);
  out[capacity - 1] = 0;
}

bool composited_system() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL ok = GetVersionExA(&v);
#pragma GCC diagnostic pop
  return ok && v.dwMajorVersion >= 6;
}

}  // namespace

void editor_services_begin() { OleInitialize(nullptr); }
void editor_services_end() { OleUninitialize(); }

uintptr_t editor_window_module_id() { return reinterpret_cast<uintptr_t>(module_instance()); }

void editor_window_register_class(const char* class_name) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = window_proc;
  wc.cbClsExtra = 32;
  wc.cbWndExtra = 32;
  wc.hInstance = module_instance();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = class_name;
  RegisterClassA(&wc);  // fails harmlessly when another instance registered the name already
}

void editor_window_unregister_class(const char* class_name) { UnregisterClassA(class_name, module_instance()); }

EditorWindow* editor_window_open(void* parent, const char* class_name, int32_t width, int32_t height, int32_t gui_width,
                                 const EditorWindowHooks& hooks) {
  if (parent == nullptr || class_name == nullptr || width <= 0 || height <= 0 || hooks.paint == nullptr ||
      hooks.mouse == nullptr)
    return nullptr;
  auto* w = new (std::nothrow) EditorWindow{};
  if (w == nullptr) return nullptr;
  w->w = width, w->h = height, w->gui_width = gui_width;
  w->hooks = hooks;
  const DWORD ex_style = composited_system() ? WS_EX_COMPOSITED : 0;
  HWND hwnd = CreateWindowExA(ex_style, class_name, "Window", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              0, 0, width, height, static_cast<HWND>(parent), nullptr, module_instance(), w);
  if (hwnd == nullptr) {
    delete w;
    return nullptr;
  }
  w->surface = new (std::nothrow) GdiSurface(hwnd, width, height);
  if (w->surface == nullptr || !w->surface->ok()) {
    editor_window_close(w);
    return nullptr;
  }
  return w;
}

void editor_window_close(EditorWindow* w) {
  if (w == nullptr) return;
  delete w->surface;
  w->surface = nullptr;
  if (w->edit != nullptr && IsWindow(w->edit)) DestroyWindow(w->edit);
  w->edit = nullptr;
  if (w->hwnd != nullptr && IsWindow(w->hwnd)) {
    SetWindowLongPtrA(w->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(w->hwnd);
  }
  delete w;
}

void* editor_window_handle(const EditorWindow* w) { return w != nullptr ? w->hwnd : nullptr; }

EditorWindowOps editor_window_ops(EditorWindow* w) {
  return EditorWindowOps{w, op_invalidate, op_edit_show, op_edit_hide, op_edit_text};
}

// The window procedure handles everything as messages arrive.
void editor_window_idle(EditorWindow*) {}
