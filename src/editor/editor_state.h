// What the editor keeps between window messages, and the events it is driven by.
//
// Drawing and interaction run on the thread that dispatches the editor window's messages.
// They see the window only through EditorWindowOps (invalidate, the native edit box of the
// name field), so that every press, drag and paint also runs headless: the window layer
// gives the real operations, tests a fake. Mouse events are plain records in client pixels.
#pragma once

#include <cstdint>

#include "platform/window_events.h"

struct PluginCore;
struct Control;

struct EditorState {
  PluginCore* core;
  // The plug-in object's `ready` flag: construction has finished. Null reads as ready.
  bool (*ready)(const void* plugin);
  const void* plugin;
  EditorWindowOps window;
  Control* focus;   // entry of the last press; a focused text_field has its edit box open
  Control* drag;    // entry being pressed or dragged
  int32_t last_x;
  int32_t last_y;
};

// Starts an editor record for a core: nothing focused or dragged.
void editor_state_init(EditorState& ed, PluginCore* core);
// True when the plug-in object has finished its construction.
bool editor_ready(const EditorState& ed);
