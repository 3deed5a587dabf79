// What the editor keeps between window messages, and the events it is driven by.
//
// Drawing and interaction run on the thread that dispatches the editor window's messages.
// They see the window only through EditorWindowOps (invalidate, the native edit box of the
// name field), so that every press, drag and paint also runs headless: the window layer
// gives the real operations, tests a fake. Mouse events are plain records in client pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_events.h"

struct PluginCore;
struct Control;
struct Synth;

struct EditorState {
  Synth* synth;      // the instance: every change goes through its control side
  PluginCore* core;  // its editor model (synth_editor_model)
  // The plug-in object's `ready` flag: construction has finished. Null reads as ready.
  bool (*ready)(const void* plugin);
  const void* plugin;
  EditorWindowOps window;
  Control* focus;   // entry of the last press; a focused text_field has its edit box open
  Control* drag;    // entry being pressed or dragged
  int32_t last_x;
  int32_t last_y;
};

// Starts an editor record for a synth: nothing focused or dragged.
void editor_state_init(EditorState& ed, Synth* synth);
// Lays the panel out (build_layout) under the control side's lock, as the first opening of
// an editor does; host threads may walk the control list and change the patch meanwhile.
void editor_layout(EditorState& ed);
// The window opened for the editor (its handle, which the synth side invalidates) and the
// file dialogs its Save and Load commands ask through; the first two paints draw the whole
// panel. Detaching forgets both.
using EditorPathChooser = bool (*)(void* owner, const char* start_folder, bool save, char* path, size_t capacity);
void editor_attach_window(EditorState& ed, void* handle, EditorPathChooser choose_path);
void editor_detach_window(EditorState& ed);
// Whether the panel has been laid out, and whether a window is attached now.
bool editor_laid_out(const EditorState& ed);
bool editor_window_attached(const EditorState& ed);
// The values the panel shows for the first n parameters, read under the control side's lock.
void editor_values(EditorState& ed, float* out, int32_t n);
// True when the plug-in object has finished its construction.
bool editor_ready(const EditorState& ed);
