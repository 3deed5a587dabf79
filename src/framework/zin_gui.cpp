#include "framework/zin_gui.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "editor/interaction.h"
#include "editor/name_edit.h"
#include "editor/paint.h"
#include "framework/zin_vst.h"
#include "platform/editor_window.h"
#include "facade/synth.h"

namespace {

// Editor objects plus open windows of the whole module (every plug-in instance).
std::atomic<int32_t> g_editor_count{0};

// Scaled editor extent as the 16-bit value the host's rectangle carries.
VstInt16 scaled_extent(int32_t pixels, float scale) {
  float v = static_cast<float>(pixels) * scale;
  if (!(v > 0.0f)) return 0;
  if (v > 32767.0f) return 32767;
  return static_cast<VstInt16>(v);
}

bool plugin_ready(const void* plugin) {
  return static_cast<const zinVst*>(plugin)->ready.load() != 0;
}

void hook_paint(void* ctx, DrawSurface& surface) {
  zinGui& g = *static_cast<zinGui*>(ctx);
  g.paints += 1;
  paint(g.ed, surface);
}

bool hook_mouse(void* ctx, const MouseEvent& ev) {
  return handle_mouse(static_cast<zinGui*>(ctx)->ed, ev);
}

void hook_edit_done(void* ctx) { text_edit_end(static_cast<zinGui*>(ctx)->ed); }

}  // namespace

zinGui::zinGui(AudioEffect* p, Synth& s)
    : AEffGUIEditor(p), synth(&s), plugin(p), class_name{}, ed{}, window(nullptr), paints(0) {
  const SynthInfo& info = synth_info(synth);
  rect.top = 0;
  rect.left = 0;
  rect.bottom = scaled_extent(info.editor_height, info.editor_scale);
  rect.right = scaled_extent(info.editor_width, info.editor_scale);
  editor_state_init(ed, synth);
  ed.ready = plugin_ready;
  ed.plugin = static_cast<zinVst*>(p);
  editor_services_begin();
  g_editor_count.fetch_add(1);
}

zinGui::~zinGui() {
  if (window != nullptr) close();
  if (g_editor_count.fetch_sub(1) == 1 && class_name[0] != 0) editor_window_unregister_class(class_name);
  editor_services_end();  // balances the call made at construction
}

bool zinGui::open(void* parent) {
  if (window != nullptr) close();  // a second open without a close replaces the window
  systemWindow = parent;
  const SynthInfo& info = synth_info(synth);
  if (class_name[0] == 0) {
    editor_layout(ed);
    const char* effect = info.effect_name != nullptr ? info.effect_name : "";
    snprintf(class_name, sizeof class_name, "VST_%s_%X", effect,
             static_cast<unsigned>(editor_window_module_id()));
    editor_window_register_class(class_name);
  }
  const EditorWindowHooks hooks{this, hook_paint, hook_mouse, hook_edit_done};
  window = editor_window_open(parent, class_name, rect.right, rect.bottom, info.editor_width, hooks);
  // A window that could not be made is reported to the host, not passed off as open.
  if (window == nullptr) {
    systemWindow = nullptr;
    return false;
  }
  ed.window = editor_window_ops(window);
  // This instance's patch commands ask through this platform's file dialogs.
  editor_attach_window(ed, editor_window_handle(window), editor_window_choose_path);
  g_editor_count.fetch_add(1);
  if (ed.window.invalidate != nullptr) ed.window.invalidate(ed.window.ctx);
  return true;
}

void zinGui::close() {
  if (window == nullptr) return;
  editor_detach_window(ed);
  ed.window = EditorWindowOps{};
  editor_window_close(window);
  window = nullptr;
  systemWindow = nullptr;
  g_editor_count.fetch_sub(1);
}

void zinGui::idle() {
  if (window != nullptr) editor_window_idle(window);
}

AEffEditor* editor_make(AudioEffect* plugin, Synth& synth) { return new (std::nothrow) zinGui(plugin, synth); }

int32_t editor_count() { return g_editor_count.load(); }
