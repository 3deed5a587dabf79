// The framework's tests stand in for the editor too: an editor object with the rectangle the
// PluginCore asks for and no window, so that these tests need no display.
#include <new>

#include "framework/zin_gui.h"
#include "synth/plugin_core.h"

AEffEditor* editor_make(AudioEffect* plugin, PluginCore& core) {
  auto* e = new (std::nothrow) AEffGUIEditor(plugin);
  if (!e) return nullptr;
  e->rect = {0, 0, static_cast<VstInt16>(core.id.gui_height * core.id.gui_scale),
             static_cast<VstInt16>(core.id.gui_width * core.id.gui_scale)};
  return e;
}
