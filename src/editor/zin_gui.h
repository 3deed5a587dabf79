// The editor object: answers the host's editor requests for one plug-in object.
//
// The plug-in object makes one `zinGui` when its PluginCore declares an editor and deletes
// it with itself; the host may open and close the window any number of times in between.
// The window's handle lives in PluginCore::gui_window so that the synth side can reach it;
// it is null while the editor is closed. All calls run on the host's user-interface thread.
#pragma once

#include "framework/audio_effect.h"

struct PluginCore;

class zinGui : public AEffGUIEditor {
 public:
  zinGui(AudioEffect* plugin, PluginCore* core);
  ~zinGui() override;

  bool open(void* parent) override;
  void close() override;

  PluginCore* core;
  AudioEffect* plugin;
  char class_name[101];  // empty until the first opening
};

// Makes the editor of a plug-in object whose PluginCore declares one, sized from
// gui_width, gui_height and gui_scale; null when it cannot be made.
AEffEditor* editor_make(AudioEffect* plugin, PluginCore& core);
