// The editor object: answers the host's editor requests for one plug-in object.
//
// The plug-in object makes one `zinGui` when its synth declares an editor and deletes it
// with itself; the host may open and close the window any number of times in between. The
// window itself (child window, edit box, off-screen surface, input) is the platform's, behind
// platform/editor_window.h; this object feeds its paints and mouse events to the editor,
// which reaches the synth's panel through the synth's editor model. All calls run on the
// host's user-interface thread.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "framework/audio_effect.h"

struct Synth;
struct EditorWindow;

class zinGui : public AEffGUIEditor {
 public:
  zinGui(AudioEffect* plugin, Synth& synth);
  ~zinGui() override;

  bool open(void* parent) override;
  void close() override;
  void idle() override;

  Synth* synth;
  AudioEffect* plugin;
  char class_name[101];  // empty until the first opening
  EditorState ed;        // focus, drag, last press and the window's services
  EditorWindow* window;  // null while closed
  int32_t paints;        // paints since construction (full and incremental)
};

// Makes the editor of a plug-in object whose synth declares one, sized from the synth's
// editor width, height and scale; null when it cannot be made.
AEffEditor* editor_make(AudioEffect* plugin, Synth& synth);

// Editor objects and open windows of this module; the window class stays registered while
// the count is above zero.
int32_t editor_count();
