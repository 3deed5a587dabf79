// The name field's edit session through the window's native edit box: opened by a press on
// the field, stored by the next press anywhere in the window.
#pragma once

struct EditorState;
struct Control;

// Puts the field's text into the edit box and moves the box onto the field.
void text_edit_open(EditorState& ed, Control& field);
// Copies the edit box's text into the field's buffer (at most text_max − 1 characters and a
// terminator), moves the box out of sight and asks for a full redraw.
void text_edit_finish(EditorState& ed, Control& field);
