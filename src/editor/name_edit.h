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
// Enter or Escape in the edit box (the Linux box of the window layer) ends the edit as a
// press elsewhere would: the text goes into the field, the box out of sight, and nothing
// keeps the focus. Does nothing unless the name field has the focus.
void text_edit_end(EditorState& ed);
