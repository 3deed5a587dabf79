// The editor as an LV2 UI: the same panel the VST 2 module shows (layout, drawing,
// interaction and the platform's window), in a child window of the host's ui:parent, driven
// by the host's idle calls. It edits the synth directly, so it needs instance-access: a
// host that offers no instance-access shows its generic controls instead of this editor.
// All calls run on the host's user-interface thread.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "editor/editor_state.h"
#include "editor/interaction.h"
#include "editor/name_edit.h"
#include "editor/paint.h"
#include "lv2/lv2_synth.h"
#include "lv2/lv2_uris.h"
#include "platform/editor_window.h"

namespace {

struct Lv2Editor {
  Synth* synth;
  EditorState ed;
  EditorWindow* window;
  char class_name[101];
  LV2UI_Write_Function write;
  LV2UI_Controller controller;
  float told[kLv2ParamPorts];  // parameter values the host has been told of
};

// Open editors of this binary: the window class stays registered while any is open.
std::atomic<int32_t> g_open{0};

const void* find_feature(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f && *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

void hook_paint(void* ctx, DrawSurface& surface) { paint(static_cast<Lv2Editor*>(ctx)->ed, surface); }

bool hook_mouse(void* ctx, const MouseEvent& ev) { return handle_mouse(static_cast<Lv2Editor*>(ctx)->ed, ev); }

void hook_edit_done(void* ctx) { text_edit_end(static_cast<Lv2Editor*>(ctx)->ed); }

void close_window(Lv2Editor& g) {
  if (g.window == nullptr) return;
  editor_detach_window(g.ed);
  g.ed.window = EditorWindowOps{};
  editor_window_close(g.window);
  g.window = nullptr;
  if (g_open.fetch_sub(1) == 1) editor_window_unregister_class(g.class_name);
}

bool open_window(Lv2Editor& g, void* parent) {
  const SynthInfo& info = synth_info(g.synth);
  // The panel is laid out once per plug-in instance, whichever editor opens first.
  if (!editor_laid_out(g.ed)) editor_layout(g.ed);
  const char* effect = info.effect_name != nullptr ? info.effect_name : "";
  std::snprintf(g.class_name, sizeof g.class_name, "LV2_%s_%X", effect,
                static_cast<unsigned>(editor_window_module_id()));
  editor_window_register_class(g.class_name);
  const EditorWindowHooks hooks{&g, hook_paint, hook_mouse, hook_edit_done};
  g.window = editor_window_open(parent, g.class_name, info.editor_width, info.editor_height, info.editor_width, hooks);
  if (g.window == nullptr) return false;
  g_open.fetch_add(1);
  g.ed.window = editor_window_ops(g.window);
  // This instance's patch commands ask through this platform's file dialogs.
  editor_attach_window(g.ed, editor_window_handle(g.window), editor_window_choose_path);
  if (g.ed.window.invalidate != nullptr) g.ed.window.invalidate(g.ed.window.ctx);
  return true;
}

// Parameters whose values changed since the last look are written to the host's control
// ports, so its own controls, automation and saved sessions follow the editor. The look is
// at the values the synth holds, never at what the host last sent: a host change the audio
// thread has not yet taken is not overwritten, and one it has taken comes back unchanged,
// which the plug-in takes as no change.
void tell_host(Lv2Editor& g) {
  float now[kLv2ParamPorts];
  editor_values(g.ed, now, kLv2ParamPorts);
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) {
    if (now[i] == g.told[i]) continue;
    g.told[i] = now[i];
    if (g.write) g.write(g.controller, i, sizeof(float), 0, &now[i]);
  }
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* plugin_uri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  auto* synth = static_cast<Lv2Synth*>(const_cast<void*>(find_feature(features, LV2_INSTANCE_ACCESS_URI)));
  void* parent = const_cast<void*>(find_feature(features, LV2_UI__parent));
  if (!synth || !parent || !plugin_uri || std::strcmp(plugin_uri, HALVERN_LV2_URI) != 0) return nullptr;
  auto* g = new (std::nothrow) Lv2Editor{synth->synth, {}, nullptr, {}, write, controller, {}};
  if (!g) return nullptr;
  editor_state_init(g->ed, g->synth);
  // One editor per instance at a time: the panel's window handle lives in the instance.
  if (editor_window_attached(g->ed) || !open_window(*g, parent)) {
    delete g;
    return nullptr;
  }
  // What the host's ports hold now, as far as the editor can know: the values it shows.
  editor_values(g->ed, g->told, kLv2ParamPorts);
  *widget = editor_window_handle(g->window);
  const SynthInfo& info = synth_info(g->synth);
  if (const auto* resize = static_cast<const LV2UI_Resize*>(find_feature(features, LV2_UI__resize)))
    resize->ui_resize(resize->handle, info.editor_width, info.editor_height);
  return g;
}

void cleanup(LV2UI_Handle handle) {
  auto* g = static_cast<Lv2Editor*>(handle);
  close_window(*g);
  delete g;
}

// A control port the host changed: the run that takes it marks the control; the next idle
// call paints it.
void port_event(LV2UI_Handle handle, uint32_t, uint32_t, uint32_t, const void*) {
  auto* g = static_cast<Lv2Editor*>(handle);
  if (g->ed.window.invalidate != nullptr) g->ed.window.invalidate(g->ed.window.ctx);
}

int idle(LV2UI_Handle handle) {
  auto* g = static_cast<Lv2Editor*>(handle);
  if (g->window != nullptr) editor_window_idle(g->window);
  tell_host(*g);
  return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extension_data(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {HALVERN_LV2_UI_URI, instantiate, cleanup, port_event, extension_data};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
