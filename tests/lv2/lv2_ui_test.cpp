// The LV2 editor as a host shows it: the installed plug-in made through lilv, its UI binary
// loaded by the host, the editor opened inside a parent window the test makes on a private
// X server, reaching the synth through instance-access and driven by idle calls.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "../editor_window/xvfb_display.h"
#include "lv2/lv2_synth.h"
#include "synth/plugin_core.h"
#include "lv2/lv2_uris.h"
#include "lv2_render.h"

// Xlib after everything else: its macros (None, Bool, Status) would rename their words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The UI binary as the bundle names it, opened the way a host opens it.
struct UiBinary {
  void* lib = nullptr;
  const LV2UI_Descriptor* ui = nullptr;

  UiBinary() {
    use_installed_bundle();
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, HALVERN_LV2_URI);
    LilvNode* ui_uri = lilv_new_uri(world, HALVERN_LV2_UI_URI);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvUIs* uis = p ? lilv_plugin_get_uis(p) : nullptr;
    const LilvUI* found = uis ? lilv_uis_get_by_uri(uis, ui_uri) : nullptr;
    if (found) {
      char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(found)), nullptr);
      lib = dlopen(path, RTLD_NOW);
      lilv_free(path);
    }
    if (uis) lilv_uis_free(uis);
    lilv_node_free(ui_uri);
    lilv_node_free(uri);
    lilv_world_free(world);
    auto entry = lib ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lib, "lv2ui_descriptor")) : nullptr;
    ui = entry ? entry(0) : nullptr;
  }
  ~UiBinary() {
    if (lib) dlclose(lib);
  }
};

struct SizeAsked {
  int width = 0, height = 0;
};

int ask_size(LV2UI_Feature_Handle handle, int w, int h) {
  auto& s = *static_cast<SizeAsked*>(handle);
  s.width = w;
  s.height = h;
  return 0;
}

// What the editor wrote to the host's control ports: the last value per port.
struct Written {
  std::map<uint32_t, float> ports;
};

void port_written(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* value) {
  if (size == sizeof(float) && protocol == 0)
    std::memcpy(&static_cast<Written*>(controller)->ports[port], value, sizeof(float));
}

struct OpenUi {
  const LV2UI_Descriptor* ui;
  LV2UI_Handle handle = nullptr;
  Window widget = 0;
};

OpenUi open_ui(const LV2UI_Descriptor* ui, Lv2Hosted& h, Window parent, SizeAsked& size, Written* written = nullptr,
               bool instance_access = true) {
  LV2UI_Resize resize{&size, ask_size};
  const LV2_Feature parent_f{LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
  const LV2_Feature access_f{LV2_INSTANCE_ACCESS_URI, lv2_instance_handle(h)};
  const LV2_Feature resize_f{LV2_UI__resize, &resize};
  const LV2_Feature* with[] = {&parent_f, &access_f, &resize_f, nullptr};
  const LV2_Feature* without[] = {&parent_f, &resize_f, nullptr};
  OpenUi o{ui};
  LV2UI_Widget w = nullptr;
  o.handle = ui->instantiate(ui, HALVERN_LV2_URI, "", port_written, written, &w,
                             instance_access ? with : without);
  o.widget = static_cast<Window>(reinterpret_cast<uintptr_t>(w));
  return o;
}

void idle(const OpenUi& o, int times = 4) {
  const auto* iface = static_cast<const LV2UI_Idle_Interface*>(o.ui->extension_data(LV2_UI__idleInterface));
  for (int i = 0; i < times; ++i) {
    iface->idle(o.handle);
    usleep(3000);
  }
}

// Distinct colours in a grid of the window's pixels: a drawn panel has many, a blank one one.
int colours_shown(Window w) {
  XImage* img = XGetImage(xvfb_display(), w, 0, 0, 664, 410, AllPlanes, ZPixmap);
  if (!img) return 0;
  std::vector<unsigned long> seen;
  for (int y = 5; y < 410; y += 20)
    for (int x = 5; x < 664; x += 20) {
      const unsigned long p = XGetPixel(img, x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
  XDestroyImage(img);
  return static_cast<int>(seen.size());
}

// A button press or release (type), or a drag with the button held (MotionNotify).
void send_pointer(Window w, int type, int x, int y, unsigned long time) {
  XEvent e{};
  e.type = type;
  if (type == MotionNotify) {
    e.xmotion.x = x, e.xmotion.y = y;
    e.xmotion.time = time;
    e.xmotion.state = Button1Mask;
    e.xmotion.same_screen = True;
  } else {
    e.xbutton.button = Button1;
    e.xbutton.x = x, e.xbutton.y = y;
    e.xbutton.time = time;
    e.xbutton.same_screen = True;
  }
  e.xany.window = w;
  e.xany.display = xvfb_display();
  const long mask = type == ButtonPress     ? ButtonPressMask
                    : type == ButtonRelease ? ButtonReleaseMask
                                            : PointerMotionMask;
  XSendEvent(xvfb_display(), w, False, mask, &e);
  XSync(xvfb_display(), False);
}

// An instance of the installed plug-in, its UI binary and a parent window, per test.
class Lv2Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_display() == nullptr) GTEST_SKIP() << xvfb_skip_reason();
    ASSERT_NE(bin.ui, nullptr);
    ASSERT_TRUE(open_installed(h, 44100.0f, 256)) << h.error;
    parent = xvfb_host_window();
  }
  void TearDown() override {
    if (parent != 0) XDestroyWindow(xvfb_display(), parent);
  }

  UiBinary bin;
  Lv2Hosted h;
  Window parent = 0;
  SizeAsked size;
};

TEST_F(Lv2Ui, OpensDrawsAndClosesTwentyTimesWhileTheSynthPlays) {
  const Play chord{{{0, 0x90, 60, 100}, {0, 0x90, 64, 100}}, {}, 2048, 256};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    size = SizeAsked{};
    OpenUi o = open_ui(bin.ui, h, parent, size);
    ASSERT_NE(o.handle, nullptr);
    ASSERT_NE(o.widget, 0u);
    EXPECT_EQ(size.width, 664);
    EXPECT_EQ(size.height, 410);
    XWindowAttributes at{};
    ASSERT_TRUE(XGetWindowAttributes(xvfb_display(), o.widget, &at));
    EXPECT_EQ(at.width, 664);
    EXPECT_EQ(at.height, 410);
    idle(o);
    EXPECT_GT(colours_shown(o.widget), 4);
    EXPECT_TRUE(finite(render_lv2(h, chord)));
    o.ui->cleanup(o.handle);
    XSync(xvfb_display(), False);
  }
  Window root = 0, up = 0, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(xvfb_display(), parent, &root, &up, &kids, &n);
  if (kids) XFree(kids);
  EXPECT_EQ(n, 0u);
}

TEST_F(Lv2Ui, KnobDragReachesTheSynthAndTheHostsPort) {
  Written written;
  OpenUi o = open_ui(bin.ui, h, parent, size, &written);
  ASSERT_NE(o.handle, nullptr);
  idle(o);
  auto& core = *synth_editor_model(static_cast<Lv2Synth*>(lv2_instance_handle(h))->synth);
  // The sub mix knob (parameter 9) sits at 544, 24, 56 × 56 on the panel.
  const float before = core.param_values[9];
  send_pointer(o.widget, ButtonPress, 572, 52, 1000);
  send_pointer(o.widget, MotionNotify, 572, 2, 1010);
  send_pointer(o.widget, ButtonRelease, 572, 2, 2000);
  idle(o);
  const float after = core.param_values[9];
  EXPECT_GT(after, before + 0.2f);
  // The host hears of it, and its port coming back with that value changes nothing.
  ASSERT_EQ(written.ports.count(9), 1u);
  EXPECT_EQ(written.ports[9], after);
  EXPECT_EQ(written.ports.size(), 1u);
  h.controls[9] = written.ports[9];
  render_lv2(h, Play{{}, {}, 256, 256});
  EXPECT_EQ(core.param_values[9], after);
  o.ui->cleanup(o.handle);
}

TEST_F(Lv2Ui, WithoutInstanceAccessTheHostKeepsItsOwnControls) {
  EXPECT_EQ(open_ui(bin.ui, h, parent, size, nullptr, false).handle, nullptr);
}

}  // namespace
