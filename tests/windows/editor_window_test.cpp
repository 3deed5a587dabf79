// The editor of Halvern.dll as a Windows host opens it: a child of the host's window, of
// the editor's size and window class, painted with GDI, opened and closed again and again
// and side by side with a second instance (where hosts most often see plug-ins crash).
// Needs a display: scripts/test-windows.sh runs Wine on its own Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

constexpr int kWidth = 664;
constexpr int kHeight = 410;

HWND make_host_window() {
  static bool registered = false;
  const char* name = "HalvernTestHost";
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    registered = RegisterClassA(&wc) != 0;
  }
  return CreateWindowExA(0, name, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Dispatches the messages of this thread's windows for about ms milliseconds, as a host's
// user-interface thread does.
void pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(5);
  } while (static_cast<int32_t>(end - GetTickCount()) > 0);
}

std::string class_of(HWND w) {
  char name[128] = "";
  GetClassNameA(w, name, sizeof name);
  return name;
}

// The editor window among the host window's children.
HWND editor_of(HWND host) {
  for (HWND c = GetWindow(host, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (class_of(c).rfind("VST_", 0) == 0) return c;
  return nullptr;
}

// A 32-bit top-down pixel array as an uncompressed 24-bit BMP file, for a person to look at.
void write_bmp(const char* path, const uint32_t* px) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  const uint32_t row = kWidth * 3;  // 664 × 3 is a multiple of 4: no padding
  const uint32_t size = 54 + row * kHeight;
  unsigned char head[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, static_cast<uint32_t>(-kHeight));  // top-down rows
  head[26] = 1;
  head[28] = 24;
  put32(34, row * kHeight);
  std::fwrite(head, 1, sizeof head, f);
  std::vector<unsigned char> line(row);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = px[y * kWidth + x];
      line[x * 3] = static_cast<unsigned char>(p);
      line[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      line[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
    }
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fclose(f);
}

// How many different colours the window shows, read back from the screen. With
// HALVERN_EDITOR_SHOT set, a kept picture is also written there as a BMP file.
size_t colours_shown(HWND w, bool keep = false) {
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kWidth;
  bi.bmiHeader.biHeight = -kHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
  GdiFlush();
  std::set<uint32_t> seen;
  const auto* px = static_cast<const uint32_t*>(bits);
  for (int i = 0; bits && i < kWidth * kHeight; ++i) seen.insert(px[i] & 0xFFFFFFu);
  const char* shot = std::getenv("HALVERN_EDITOR_SHOT");
  if (keep && shot && *shot && bits) write_bmp(shot, px);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return seen.size();
}

struct EditorFixture : ::testing::Test {
  void SetUp() override {
    host = make_host_window();
    ASSERT_NE(host, nullptr) << "no window: is there a display?";
    ASSERT_TRUE(hosted_open(a, HALVERN_MODULE_PATH)) << a.error;
    hosted_resume(a);
  }
  void TearDown() override {
    hosted_close(a);
    if (host) DestroyWindow(host);
    pump(10);
  }
  HWND host = nullptr;
  HostedPlugin a;
};

TEST_F(EditorFixture, OpensAChildOfTheHostWindowWithItsClassAndSize) {
  ERect* r = nullptr;
  ASSERT_EQ(hosted_dispatch(a, effEditGetRect, 0, 0, &r), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->right - r->left, kWidth);
  EXPECT_EQ(r->bottom - r->top, kHeight);

  EXPECT_NE(hosted_dispatch(a, effEditOpen, 0, 0, host), 0);
  HWND ed = editor_of(host);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(GetParent(ed), host);
  EXPECT_TRUE(IsWindowVisible(ed));
  RECT c{};
  GetClientRect(ed, &c);
  EXPECT_EQ(c.right - c.left, kWidth);
  EXPECT_EQ(c.bottom - c.top, kHeight);
  char title[32] = "";
  GetWindowTextA(ed, title, sizeof title);
  EXPECT_STREQ(title, "Window");
  EXPECT_EQ(class_of(ed).rfind("VST_zin047(Halvern)_", 0), 0u) << class_of(ed);

  pump(200);
  EXPECT_GE(colours_shown(ed, true), 3u) << "the panel was not painted";

  hosted_dispatch(a, effEditClose);
  pump(10);
  EXPECT_FALSE(IsWindow(ed));
  EXPECT_EQ(editor_of(host), nullptr);
}

TEST_F(EditorFixture, ReopensManyTimesAndBesideASecondInstance) {
  HostedPlugin b;
  ASSERT_TRUE(hosted_open(b, HALVERN_MODULE_PATH)) << b.error;
  hosted_resume(b);
  HWND host_b = make_host_window();
  ASSERT_NE(host_b, nullptr);
  std::string cls;
  for (int round = 0; round < 20; ++round) {
    ASSERT_NE(hosted_dispatch(a, effEditOpen, 0, 0, host), 0) << "round " << round;
    ASSERT_NE(hosted_dispatch(b, effEditOpen, 0, 0, host_b), 0) << "round " << round;
    pump(5);
    HWND ea = editor_of(host), eb = editor_of(host_b);
    ASSERT_NE(ea, nullptr) << "round " << round;
    ASSERT_NE(eb, nullptr) << "round " << round;
    // One window class serves every instance of the module.
    EXPECT_EQ(class_of(ea), class_of(eb));
    cls = class_of(eb);
    hosted_dispatch(a, effEditIdle);
    hosted_dispatch(a, effEditClose);
    pump(5);
    ASSERT_TRUE(IsWindow(eb)) << "closing one editor took the other's window, round " << round;
    InvalidateRect(eb, nullptr, FALSE);
    pump(5);
    hosted_dispatch(b, effEditClose);
  }
  // The second instance, destroyed while the first lives on, leaves the class for it.
  hosted_close(b);
  ASSERT_NE(hosted_dispatch(a, effEditOpen, 0, 0, host), 0);
  pump(50);
  HWND ea = editor_of(host);
  ASSERT_NE(ea, nullptr);
  EXPECT_GE(colours_shown(ea), 3u);
  hosted_dispatch(a, effEditClose);
  DestroyWindow(host_b);
  pump(10);
}

}  // namespace
