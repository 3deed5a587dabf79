// The Windows editor as a DAW shows it, under Wine: the real Halvern.dll loaded through the
// host side, its editor opened inside a parent window the test makes, driven by sent mouse
// messages, with the test's own message loop doing what the host's would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/headless_panel.h"
#include "synth/plugin_core.h"
#include "editor/interaction.h"
#include "panel/panel_state.h"
#include "vst2/vst2.h"
#include "host/hosted_plugin.h"

#include <windows.h>

namespace {

int32_t cx(const Control& c) { return c.x + c.w / 2; }
int32_t cy(const Control& c) { return c.y + c.h / 2; }

struct PanelMap {
  Control knob{}, selector{};
  int32_t param_count = 0;
};
// The scan runs once, on the first call, and later calls return the same map. Its entries are
// copies of Controls from a panel that is closed again, so use their index and geometry but do not
// follow their pointers. If the panel cannot be opened, param_count stays 0, which SetUp turns
// into a failure.
const PanelMap& panel_map() {
  static PanelMap map = [] {
    PanelMap m;
    HeadlessPanel hp;
    if (!headless_panel_open(hp)) return m;
    m.param_count = (*hp.model).id.param_count;
    bool knob = false, sel = false;
    for (Control* c = (*hp.model).link.control_list; c != nullptr; c = c->next) {
      // Only an entry that a press at its centre reaches: panels and captions come earlier.
      const bool param = c->index >= 0 && c->index < m.param_count && hit_test((*hp.model), cx(*c), cy(*c)) == c;
      if (!knob && c->type == ::knob && param) m.knob = *c, knob = true;
      // The first match of each kind is kept. A selector needs more than one step, or a click on
      // it could not change its value.
      if (!sel && c->type == ::selector && param && c->choices != nullptr && c->steps > 1) m.selector = *c, sel = true;
    }
    headless_panel_close(hp);
    return m;
  }();
  return map;
}

// Handles what is queued for any window of this thread. The three rounds with short sleeps also
// catch messages that arrive while earlier ones are handled; nothing here waits for a particular
// result.
void pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(2);
  }
}

// The window class is registered on the first call only, since a second registration under the
// same name would fail. At 700 by 450 the window has room for the 664 by 410 editor, and
// WS_CLIPCHILDREN keeps its black background from being painted over the child.
HWND make_parent() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "HalvernTestHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassA(&wc);
    registered = true;
  }
  HWND w = CreateWindowExA(0, "HalvernTestHost", "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 700, 450,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  pump();
  return w;
}

struct Plugin {
  HostedPlugin h;
  HWND parent = nullptr;
  HWND editor = nullptr;
};

// The parent is made on the first opening and reused by later ones, because close_editor clears
// only the editor handle. The editor is found as the parent's top child, so the parent must hold
// no other windows.
bool open_editor(Plugin& p) {
  if (p.parent == nullptr) p.parent = make_parent();
  if (p.parent == nullptr || hosted_dispatch(p.h, effEditOpen, 0, 0, p.parent) != 1) return false;
  p.editor = GetWindow(p.parent, GW_CHILD);
  pump();
  return p.editor != nullptr;
}

// TearDown calls this even when a test has already closed its editor, so a close with no editor
// open has to be harmless.
void close_editor(Plugin& p) {
  hosted_dispatch(p.h, effEditClose);
  p.editor = nullptr;
  pump();
}

// Packs x into the low word and y into the high word as signed 16-bit values: at(-1, 5) gives
// 0x0005FFFF, which reads back as -1 only if the receiver extends the sign.
LPARAM at(int x, int y) { return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y))); }

float param(Plugin& p, int32_t index) {
  hosted_get_param(p.h, index == 0 ? 1 : 0);  // the next read of index is computed anew
  return hosted_get_param(p.h, index);
}

// Positive dy drags upwards, since window y grows downwards. SendMessageA returns only after the
// window procedure has handled the message, so press, move and release arrive in order with no
// pumping between them. The tests expect 0.005 per pixel: 50 pixels give 0.25.
float drag_knob(Plugin& p, int dy) {
  const Control& k = panel_map().knob;
  const float before = param(p, k.index);
  SendMessageA(p.editor, WM_LBUTTONDOWN, MK_LBUTTON, at(cx(k), cy(k)));
  SendMessageA(p.editor, WM_MOUSEMOVE, MK_LBUTTON, at(cx(k), cy(k) - dy));
  SendMessageA(p.editor, WM_LBUTTONUP, 0, at(cx(k), cy(k) - dy));
  pump();
  return param(p, k.index) - before;
}

void click(Plugin& p, int x, int y, bool right = false) {
  SendMessageA(p.editor, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at(x, y));
  SendMessageA(p.editor, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at(x, y));
  pump();
}

// The window's picture as a 24-bit BMP, read back from its drawing context.
bool window_bmp(HWND w, const char* path) {
  RECT r;
  GetClientRect(w, &r);
  const int width = r.right, height = r.bottom;
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  // GDI may batch drawing calls, so the copy has to be flushed before the bitmap's memory is read
  // directly.
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: a width of 664 needs 1992 and no padding, while
  // 665 would need 1995 and take 1996.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  bool ok = false;
  if (FILE* f = std::fopen(path, "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, size, 1, f) == 1;
    std::fclose(f);
  }
  // A bitmap must not be deleted while it is selected into a context, so the old object goes back
  // first.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return ok;
}

class EditorWindowWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(panel_map().param_count, 0);
    ASSERT_TRUE(hosted_open(a.h, HALVERN_MODULE_PATH)) << a.h.error;
  }
  void TearDown() override {
    // The order matters: the editor closes while its plug-in is loaded, the plug-in closes next,
    // and the parent window goes last. An instance without an effect, such as a b that was never
    // opened, skips the first two steps.
    for (Plugin* p : {&a, &b}) {
      if (p->h.effect != nullptr) {
        close_editor(*p);
        hosted_close(p->h);
      }
      if (p->parent != nullptr) DestroyWindow(p->parent);
    }
    pump();
  }
  Plugin a, b;
};

TEST_F(EditorWindowWin32, OpensAChildOfTheModulesWindowClass) {
  ERect* r = nullptr;
  ASSERT_EQ(hosted_dispatch(a.h, effEditGetRect, 0, 0, &r), 1);
  EXPECT_EQ(r->right - r->left, 664);
  EXPECT_EQ(r->bottom - r->top, 410);
  ASSERT_TRUE(open_editor(a));
  char name[128] = {};
  GetClassNameA(a.editor, name, sizeof name);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the rest
  // of the class name free.
  EXPECT_EQ(std::string(name).rfind("VST_zin047(Halvern)_", 0), 0u) << name;
  char title[32] = {};
  GetWindowTextA(a.editor, title, sizeof title);
  EXPECT_STREQ(title, "Window");
  RECT cr;
  GetClientRect(a.editor, &cr);
  EXPECT_EQ(cr.right, 664);
  EXPECT_EQ(cr.bottom, 410);
  // Its one child is the edit box, made with the window and out of sight.
  HWND edit = GetWindow(a.editor, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  GetClassNameA(edit, name, sizeof name);
  EXPECT_STREQ(CharLowerA(name), "edit");
  // Sends any pending WM_PAINT at once, so the pixels read below come after painting.
  UpdateWindow(a.editor);
  pump();
  // The panel is painted: its pixels are not the class's white everywhere.
  HDC dc = GetDC(a.editor);
  int non_white = 0;
  // Samples a grid of 38 rows by 61 columns, 2318 points. A failed GetPixel returns CLR_INVALID,
  // which the mask turns into white, so unreadable pixels cannot help the test pass.
  for (int y = 0; y < 410; y += 11)
    for (int x = 0; x < 664; x += 11) non_white += (GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
  ReleaseDC(a.editor, dc);
  EXPECT_GT(non_white, 100);
  // The result is ignored: the picture is only an extra output, and failing to write it does not
  // fail the test.
  window_bmp(a.editor, "editor-windows.bmp");
  close_editor(a);
  EXPECT_EQ(GetWindow(a.parent, GW_CHILD), nullptr);
}

TEST_F(EditorWindowWin32, KnobDragFollowsThePointer) {
  ASSERT_TRUE(open_editor(a));
  hosted_set_param(a.h, panel_map().knob.index, 0.25f);
  EXPECT_NEAR(drag_knob(a, 50), 0.25f, 0.02f);
  // The first drag took the knob from 0.25 to about 0.5, so 100 pixels down bring it to about 0,
  // the bottom of its range.
  EXPECT_NEAR(drag_knob(a, -100), -0.5f, 0.02f);
}

TEST_F(EditorWindowWin32, SelectorStepsForwardWithLeftAndBackWithRight) {
  ASSERT_TRUE(open_editor(a));
  const Control& s = panel_map().selector;
  const float start = param(a, s.index);
  click(a, cx(s), cy(s));
  EXPECT_NE(param(a, s.index), start);
  click(a, cx(s), cy(s), true);
  EXPECT_FLOAT_EQ(param(a, s.index), start);
  // A double click's second press is left to default processing: one step, not two.
  SendMessageA(a.editor, WM_LBUTTONDOWN, MK_LBUTTON, at(cx(s), cy(s)));
  SendMessageA(a.editor, WM_LBUTTONUP, 0, at(cx(s), cy(s)));
  const float once = param(a, s.index);
  SendMessageA(a.editor, WM_LBUTTONDBLCLK, MK_LBUTTON, at(cx(s), cy(s)));
  SendMessageA(a.editor, WM_LBUTTONUP, 0, at(cx(s), cy(s)));
  EXPECT_FLOAT_EQ(param(a, s.index), once);
}

TEST_F(EditorWindowWin32, OpensAndClosesTwentyTimes) {
  const Control& s = panel_map().selector;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(open_editor(a)) << "opening " << i;
    // Clicks in rounds 0, 5, 10 and 15 only, so both used and untouched editors get closed.
    if (i % 5 == 0) click(a, cx(s), cy(s));
    close_editor(a);
    ASSERT_EQ(GetWindow(a.parent, GW_CHILD), nullptr) << "closing " << i;
  }
  ASSERT_TRUE(open_editor(a));
  const float before = param(a, s.index);
  click(a, cx(s), cy(s));
  EXPECT_NE(param(a, s.index), before);
}

TEST_F(EditorWindowWin32, TwoInstancesShareTheClassAndWorkSideBySide) {
  ASSERT_TRUE(hosted_open(b.h, HALVERN_MODULE_PATH)) << b.h.error;
  ASSERT_TRUE(open_editor(a));
  ASSERT_TRUE(open_editor(b));
  char na[128] = {}, nb[128] = {};
  GetClassNameA(a.editor, na, sizeof na);
  GetClassNameA(b.editor, nb, sizeof nb);
  EXPECT_STREQ(na, nb);
  const int32_t k = panel_map().knob.index;
  hosted_set_param(a.h, k, 0.25f);
  hosted_set_param(b.h, k, 0.25f);
  EXPECT_NEAR(drag_knob(a, 40), 0.2f, 0.02f);
  // The drag in a's window must not move the same parameter in b.
  EXPECT_NEAR(param(b, k), 0.25f, 0.01f);
  // Closing and destroying one leaves the other's window working.
  close_editor(a);
  hosted_close(a.h);
  EXPECT_NEAR(drag_knob(b, 20), 0.1f, 0.02f);
  close_editor(b);
  ASSERT_TRUE(open_editor(b));  // the class is still there for a reopening
  EXPECT_NEAR(drag_knob(b, 20), 0.1f, 0.02f);
}

TEST_F(EditorWindowWin32, HostileMessagesAndADestroyedParentAreSurvived) {
  ASSERT_TRUE(open_editor(a));
  // Positions far outside the window, negative ones, and drops with no files.
  for (LPARAM lp : {at(-32768, -32768), at(32767, 32767), at(-1, 5), static_cast<LPARAM>(-1)}) {
    // Each position gets whole press and release pairs, so no button is left down when the next
    // position starts.
    SendMessageA(a.editor, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    SendMessageA(a.editor, WM_MOUSEMOVE, MK_LBUTTON, lp);
    SendMessageA(a.editor, WM_LBUTTONUP, 0, lp);
    SendMessageA(a.editor, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    SendMessageA(a.editor, WM_RBUTTONUP, 0, lp);
  }
  // WM_CREATE sent again from outside, with and without creation data, rebinds nothing.
  CREATESTRUCTA forged{};
  SendMessageA(a.editor, WM_CREATE, 0, 0);
  SendMessageA(a.editor, WM_CREATE, 0, reinterpret_cast<LPARAM>(&forged));
  pump();
  // The presses above may have changed parameters, so the drag starts from a known value again.
  hosted_set_param(a.h, panel_map().knob.index, 0.25f);
  EXPECT_NEAR(drag_knob(a, 50), 0.25f, 0.02f);
  pump();
  DestroyWindow(a.parent);  // the host tears down its window before closing the editor
  // Cleared so that TearDown does not destroy the window a second time. Destroying the parent also
  // destroyed the editor inside it, so the close below reaches a plug-in whose window is already
  // gone.
  a.parent = nullptr;
  pump();
  close_editor(a);
  EXPECT_GE(param(a, panel_map().knob.index), 0.0f);
}

}  // namespace
