// The editor's paint: the whole panel, or only the entries marked dirty, into the
// off-screen surface, then one copy of the finished picture to the window.
#pragma once

struct EditorState;
class DrawSurface;

// Waits until the plug-in object is ready. A full redraw (while redraw_all is above 0)
// first refreshes every parameter value, so the panel shows the patch even after changes
// the editor was not told about; otherwise only dirty entries are redrawn and cleared.
void paint(EditorState& ed, DrawSurface& surface);
