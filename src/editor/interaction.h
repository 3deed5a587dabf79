// Mouse presses, drags, releases and file drops on the panel: hit testing, the value each
// control type takes from the pointer, command codes, and the name field's edit session.
#pragma once

#include <cstdint>

struct EditorState;
struct Control;
struct MouseEvent;
struct PluginCore;

// The first entry in list order whose scaled rectangle contains the point, borders
// included; null when none does.
Control* hit_test(const PluginCore& core, int32_t x, int32_t y);

// Stores x (when 0 ≤ x ≤ 1) as the bound parameter's value and applies it under the
// control lock (the audio side takes the change at its next piece), marks every entry bound
// to it, and invalidates the window.
// Any x outside 0..1 (the editor passes 2.0) only re-applies and repaints.
void apply_value(EditorState& ed, Control& c, float x);

// One mouse event. False when the window should pass the message to its default
// processing: double clicks, and presses on entries that take no value from a press.
bool handle_mouse(EditorState& ed, const MouseEvent& ev);

// The window is going away with its edit box: forget the focus and the drag, so that no
// later press copies the next window's empty edit box into the patch name.
void editor_window_closed(EditorState& ed);
