// The plug-in's panel without a plug-in object or a window: a synth instance, its laid-out
// control list and an editor record, for the PNG snapshot and for tests that drive the panel
// as a user would.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

struct Synth;
struct PluginCore;

struct HeadlessPanel {
  Synth* synth = nullptr;
  PluginCore* model = nullptr;  // the synth's editor model
  EditorState ed{};
};

// Makes the synth at 44100 Hz and lays out the panel, as the first opening of the editor
// does. False when the synth could not be made.
bool headless_panel_open(HeadlessPanel& hp);
// Selects a program as the host does (full redraw pending); false for an index out of range.
bool headless_panel_select(HeadlessPanel& hp, int32_t program);
void headless_panel_close(HeadlessPanel& hp);
