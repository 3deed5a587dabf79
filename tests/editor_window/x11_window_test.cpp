// The Linux editor as a DAW shows it: the real Halvern module loaded through the host side,
// its editor opened inside a parent window the test makes on a private X server, driven by
// synthetic X events and the host's idle calls.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "editor/headless_panel.h"
#include "synth/plugin_core.h"
#include "editor/interaction.h"
#include "panel/panel_state.h"
#include "vst2/vst2.h"
#include "host/hosted_plugin.h"
#include "xvfb_display.h"

// Xlib after everything else: its macros (None, Bool, Status) would rename their words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

unsigned long g_time = 100000;  // event times, far enough apart that no two presses pair up

int32_t cx(const Control& c) { return c.x + c.w / 2; }
int32_t cy(const Control& c) { return c.y + c.h / 2; }

// Where the panel's entries lie: the same layout the plug-in builds at its first opening.
struct PanelMap {
  Control knob{}, selector{}, name_field{};
  int32_t param_count = 0;
};
const PanelMap& panel_map() {
  static PanelMap map = [] {
    PanelMap m;
    HeadlessPanel hp;
    if (!headless_panel_open(hp)) return m;
    m.param_count = (*hp.model).id.param_count;
    bool knob = false, sel = false, name = false;
    for (Control* c = (*hp.model).link.control_list; c != nullptr; c = c->next) {
      // Only an entry that a press at its centre reaches: panels and captions come earlier.
      const bool param = c->index >= 0 && c->index < m.param_count && hit_test((*hp.model), cx(*c), cy(*c)) == c;
      if (!knob && c->type == ::knob && param) m.knob = *c, knob = true;
      if (!sel && c->type == ::selector && param && c->choices != nullptr && c->steps > 1) m.selector = *c, sel = true;
      if (!name && c->type == ::text_field) m.name_field = *c, name = true;
    }
    headless_panel_close(hp);
    return m;
  }();
  return map;
}

struct Plugin {
  HostedPlugin h;
  Window parent = 0;
  Window editor = 0;
};

Window only_child(Window parent) {
  Window root = 0, up = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(xvfb_display(), parent, &root, &up, &kids, &n) && n == 1) found = kids[0];
  if (kids != nullptr) XFree(kids);
  return n == 1 ? found : 0;
}

unsigned child_count(Window parent) {
  Window root = 0, up = 0, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(xvfb_display(), parent, &root, &up, &kids, &n);
  if (kids != nullptr) XFree(kids);
  return n;
}

void idle(Plugin& p, int times = 4) {
  for (int i = 0; i < times; ++i) {
    hosted_dispatch(p.h, effEditIdle);
    usleep(3000);
  }
}

bool open_editor(Plugin& p) {
  if (p.parent == 0) p.parent = xvfb_host_window();
  if (hosted_dispatch(p.h, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(p.parent))) != 1)
    return false;
  XSync(xvfb_display(), False);
  p.editor = only_child(p.parent);
  idle(p);
  return p.editor != 0;
}

bool load(Plugin& p) { return hosted_open(p.h, HALVERN_MODULE_PATH); }

void send(Window w, XEvent& e, long mask) {
  e.xany.window = w;
  e.xany.display = xvfb_display();
  XSendEvent(xvfb_display(), w, False, mask, &e);
  XSync(xvfb_display(), False);
}

void button(Plugin& p, int type, unsigned b, int x, int y, unsigned state = 0) {
  XEvent e{};
  e.type = type;
  e.xbutton.button = b;
  e.xbutton.x = x, e.xbutton.y = y;
  e.xbutton.state = state;
  e.xbutton.time = g_time;
  e.xbutton.same_screen = True;
  g_time += type == ButtonPress ? 10 : 1000;
  send(p.editor, e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
}

void motion(Plugin& p, int x, int y, unsigned state = 0) {
  XEvent e{};
  e.type = MotionNotify;
  e.xmotion.x = x, e.xmotion.y = y;
  e.xmotion.state = state | Button1Mask;
  e.xmotion.time = g_time++;
  e.xmotion.same_screen = True;
  send(p.editor, e, PointerMotionMask);
}

void click(Plugin& p, int x, int y, unsigned b = Button1) {
  button(p, ButtonPress, b, x, y);
  button(p, ButtonRelease, b, x, y);
  idle(p);
}

void key(Plugin& p, KeySym sym, bool shift = false) {
  XEvent e{};
  e.type = KeyPress;
  e.xkey.keycode = XKeysymToKeycode(xvfb_display(), sym);
  e.xkey.state = shift ? ShiftMask : 0;
  e.xkey.time = g_time++;
  e.xkey.same_screen = True;
  send(p.editor, e, KeyPressMask);
}

void type_text(Plugin& p, const char* text) {
  for (const char* c = text; *c != 0; ++c) {
    const char one[2] = {*c, 0};
    KeySym sym = *c == ' ' ? XK_space : XStringToKeysym(one);
    const bool upper = *c >= 'A' && *c <= 'Z';
    if (upper) sym = XStringToKeysym(std::string(1, static_cast<char>(*c - 'A' + 'a')).c_str());
    key(p, sym, upper);
  }
  idle(p);
}

// The parameter as the host reads it now. The plug-in answers a repeated request for the
// same parameter once from its value cache, so another parameter is read first.
float param(Plugin& p, int32_t index) {
  hosted_get_param(p.h, index == 0 ? 1 : 0);
  return hosted_get_param(p.h, index);
}

std::string program_name(Plugin& p) {
  char name[64] = {};
  hosted_dispatch(p.h, effGetProgramName, 0, 0, name);
  return name;
}

// Drags from the knob's centre by dy pixels upwards; returns the parameter's change.
float drag_knob(Plugin& p, int dy, unsigned state = 0) {
  const Control& k = panel_map().knob;
  const float before = param(p, k.index);
  button(p, ButtonPress, Button1, cx(k), cy(k));
  motion(p, cx(k), cy(k) - dy, state);
  button(p, ButtonRelease, Button1, cx(k), cy(k) - dy);
  idle(p);
  return param(p, k.index) - before;
}

// The picture the window shows, read back from the server into a PNG.
bool window_png(Window w, const char* path) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(xvfb_display(), w, &wa)) return false;
  XImage* img = XGetImage(xvfb_display(), w, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wa.width, wa.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < wa.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < wa.width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu;
  }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  XDestroyImage(img);
  return ok;
}

class EditorWindowX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_display() == nullptr) GTEST_SKIP() << "no X server for the window tests: " << xvfb_skip_reason();
    ASSERT_GT(panel_map().param_count, 0);
    ASSERT_TRUE(load(a)) << a.h.error;
  }
  void TearDown() override {
    for (Plugin* p : {&a, &b}) {
      if (p->h.effect != nullptr) {
        hosted_dispatch(p->h, effEditClose);
        hosted_close(p->h);
      }
      if (p->parent != 0 && xvfb_display() != nullptr) XDestroyWindow(xvfb_display(), p->parent);
    }
    if (xvfb_display() != nullptr) XSync(xvfb_display(), False);
  }
  Plugin a, b;
};

TEST_F(EditorWindowX11, ReportsItsRectangleAndOpensAsTheParentsOnlyChild) {
  ERect* r = nullptr;
  ASSERT_EQ(hosted_dispatch(a.h, effEditGetRect, 0, 0, &r), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->right - r->left, 664);
  EXPECT_EQ(r->bottom - r->top, 410);
  ASSERT_TRUE(open_editor(a));
  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(xvfb_display(), a.editor, &wa));
  EXPECT_EQ(wa.width, 664);
  EXPECT_EQ(wa.height, 410);
  EXPECT_EQ(wa.map_state, IsViewable);
  // The panel is painted: the background is not the window's plain white everywhere.
  XImage* img = XGetImage(xvfb_display(), a.editor, 0, 0, 664, 410, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  int non_white = 0;
  for (int y = 0; y < 410; y += 7)
    for (int x = 0; x < 664; x += 7) non_white += (XGetPixel(img, x, y) & 0xFFFFFF) != 0xFFFFFF;
  XDestroyImage(img);
  EXPECT_GT(non_white, 100);
  window_png(a.editor, "editor-linux.png");
  hosted_dispatch(a.h, effEditClose);
  XSync(xvfb_display(), False);
  EXPECT_EQ(child_count(a.parent), 0u);
}

TEST_F(EditorWindowX11, KnobDragFollowsThePointerAndShiftMakesItFine) {
  ASSERT_TRUE(open_editor(a));
  const int32_t k = panel_map().knob.index;
  hosted_set_param(a.h, k, 0.25f);
  idle(a);
  EXPECT_NEAR(drag_knob(a, 50), 0.25f, 0.02f);
  EXPECT_NEAR(drag_knob(a, 50, ShiftMask), 0.05f, 0.02f);
  EXPECT_NEAR(drag_knob(a, -100), -0.5f, 0.02f);
}

TEST_F(EditorWindowX11, SelectorStepsForwardWithLeftAndBackWithRight) {
  ASSERT_TRUE(open_editor(a));
  const Control& s = panel_map().selector;
  const float start = param(a, s.index);
  click(a, cx(s), cy(s), Button1);
  const float next = param(a, s.index);
  EXPECT_NE(next, start);
  click(a, cx(s), cy(s), Button3);
  EXPECT_FLOAT_EQ(param(a, s.index), start);
}

TEST_F(EditorWindowX11, NameEditStoresTypedTextInTheProgramName) {
  hosted_dispatch(a.h, effSetProgram, 0, 3);
  ASSERT_TRUE(open_editor(a));
  const Control& f = panel_map().name_field;
  click(a, cx(f), cy(f));
  for (int i = 0; i < 30; ++i) key(a, XK_BackSpace);
  type_text(a, "Glass Bell");
  key(a, XK_Left), key(a, XK_Left), key(a, XK_Left), key(a, XK_Left);
  type_text(a, "y");  // "Glass yBell"
  key(a, XK_BackSpace);
  key(a, XK_Return);
  idle(a);
  EXPECT_EQ(program_name(a), "Glass Bell");

  // At most 23 characters, and Escape keeps the name the edit began with.
  click(a, cx(f), cy(f));
  type_text(a, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  key(a, XK_Escape);
  idle(a);
  EXPECT_EQ(program_name(a), "Glass Bell");
  click(a, cx(f), cy(f));
  for (int i = 0; i < 30; ++i) key(a, XK_BackSpace);
  type_text(a, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  click(a, 2, 405);  // a press elsewhere stores the edit too
  EXPECT_EQ(program_name(a), "ABCDEFGHIJKLMNOPQRSTUVW");
}

TEST_F(EditorWindowX11, ClosingDuringTheNameEditLeavesTheNameAlone) {
  hosted_dispatch(a.h, effSetProgram, 0, 5);
  const std::string name = program_name(a);
  ASSERT_FALSE(name.empty());
  ASSERT_TRUE(open_editor(a));
  const Control& f = panel_map().name_field;
  click(a, cx(f), cy(f));
  type_text(a, "zz");
  hosted_dispatch(a.h, effEditClose);
  ASSERT_TRUE(open_editor(a));
  click(a, 2, 405);
  click(a, cx(panel_map().selector), cy(panel_map().selector));
  EXPECT_EQ(program_name(a), name);
}

// Hosts change programs and parameters on their own threads while the editor paints on the
// user-interface thread; the paints must not read what those calls are writing.
TEST_F(EditorWindowX11, PaintsWhileTheHostChangesProgramsAndParameters) {
  ASSERT_TRUE(open_editor(a));
  const int32_t k = panel_map().knob.index;
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 120; ++i) {
      hosted_dispatch(a.h, effSetProgram, 0, i % 4);
      hosted_set_param(a.h, k, static_cast<float>(i % 10) / 10.0f);
    }
    done.store(true);
  });
  while (!done.load()) hosted_dispatch(a.h, effEditIdle);
  host.join();
  hosted_set_param(a.h, k, 0.3f);
  idle(a);
  EXPECT_NEAR(param(a, k), 0.3f, 0.01f);
}

// The first opening lays out the panel and recomputes the current program while the host
// goes on rendering and setting parameters on its own threads.
TEST_F(EditorWindowX11, FirstOpeningWhileTheHostRendersAndSetsParameters) {
  hosted_resume(a.h);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float left[256], right[256];
    float* outs[2] = {left, right};
    while (!stop.load()) hosted_process(a.h, nullptr, outs, 256);
  });
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) hosted_set_param(a.h, 1, static_cast<float>(i % 10) / 10.0f);
  });
  const bool opened = open_editor(a);
  stop.store(true);
  audio.join();
  host.join();
  ASSERT_TRUE(opened);
  hosted_set_param(a.h, panel_map().knob.index, 0.25f);
  EXPECT_NEAR(drag_knob(a, 40), 0.2f, 0.02f);
}

TEST_F(EditorWindowX11, OpensAndClosesTwentyTimes) {
  const Control& s = panel_map().selector;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(open_editor(a)) << "opening " << i;
    if (i % 5 == 0) click(a, cx(s), cy(s));
    hosted_dispatch(a.h, effEditClose);
    XSync(xvfb_display(), False);
    ASSERT_EQ(child_count(a.parent), 0u) << "closing " << i;
  }
  // Still a working editor afterwards.
  ASSERT_TRUE(open_editor(a));
  const float before = param(a, s.index);
  click(a, cx(s), cy(s));
  EXPECT_NE(param(a, s.index), before);
}

TEST_F(EditorWindowX11, TwoInstancesWorkSideBySide) {
  ASSERT_TRUE(load(b)) << b.h.error;
  ASSERT_TRUE(open_editor(a));
  ASSERT_TRUE(open_editor(b));
  const int32_t k = panel_map().knob.index;
  hosted_set_param(a.h, k, 0.25f);
  hosted_set_param(b.h, k, 0.25f);
  EXPECT_NEAR(drag_knob(a, 40), 0.2f, 0.02f);
  EXPECT_NEAR(param(b, k), 0.25f, 0.01f);
  EXPECT_NEAR(drag_knob(b, 80), 0.4f, 0.02f);
  // Closing and destroying one leaves the other's window working.
  hosted_dispatch(a.h, effEditClose);
  hosted_close(a.h);
  EXPECT_NEAR(drag_knob(b, 20), 0.1f, 0.02f);
}

TEST_F(EditorWindowX11, NoIdleCallsAndADestroyedParentAreSurvived) {
  ASSERT_TRUE(open_editor(a));
  const Control& k = panel_map().knob;
  // Events pile up while the host never idles; closing drops them with the connection.
  for (int i = 0; i < 200; ++i) motion(a, cx(k) + i % 7, cy(k));
  hosted_dispatch(a.h, effEditClose);
  ASSERT_TRUE(open_editor(a));
  // The host tears down its window before closing the editor.
  XDestroyWindow(xvfb_display(), a.parent);
  XSync(xvfb_display(), False);
  a.parent = 0;
  idle(a);
  hosted_dispatch(a.h, effEditClose);
  EXPECT_GE(param(a, k.index), 0.0f);
}

}  // namespace
