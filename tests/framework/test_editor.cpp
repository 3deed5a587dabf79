// The framework's tests stand in for the editor too: an editor object with the rectangle the
// synth asks for and no window, so that these tests need no display.
#include <new>

#include "framework/zin_gui.h"
#include "facade/synth.h"

AEffEditor* editor_make(AudioEffect* plugin, Synth& synth) {
  const SynthInfo& info = synth_info(&synth);
  auto* e = new (std::nothrow) AEffGUIEditor(plugin);
  if (!e) return nullptr;
  e->rect = {0, 0, static_cast<VstInt16>(info.editor_height * info.editor_scale),
             static_cast<VstInt16>(info.editor_width * info.editor_scale)};
  return e;
}
