#include "editor/zin_gui.h"

#include <new>

#include "framework/plugin_core.h"

namespace {

// Scaled editor extent as the 16-bit value the host's rectangle carries.
VstInt16 scaled_extent(int32_t pixels, float scale) {
  float v = static_cast<float>(pixels) * scale;
  if (!(v > 0.0f)) return 0;
  if (v > 32767.0f) return 32767;
  return static_cast<VstInt16>(v);
}

}  // namespace

zinGui::zinGui(AudioEffect* p, PluginCore* c) : AEffGUIEditor(p), core(c), plugin(p), class_name{} {
  rect.top = 0;
  rect.left = 0;
  rect.bottom = scaled_extent(c->gui_height, c->gui_scale);
  rect.right = scaled_extent(c->gui_width, c->gui_scale);
}

zinGui::~zinGui() {
  if (core->gui_window) close();
}

bool zinGui::open(void* parent) {
  systemWindow = parent;
  core->redraw_all = 2;  // the first two paints draw the whole panel
  return true;
}

void zinGui::close() {
  core->gui_window = nullptr;
  systemWindow = nullptr;
}

AEffEditor* editor_make(AudioEffect* plugin, PluginCore& core) {
  return new (std::nothrow) zinGui(plugin, &core);
}
