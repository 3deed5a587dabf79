// The synth's panel: 97 entries in three slot arrays of the engine, linked into the control
// list whose head lives in PluginCore.
#pragma once

#include <cstdint>

struct PluginCore;
struct Control;

// Appends the entry at the tail of the control list. An entry bound to a parameter takes
// the parameter's current value into param_values. Marks the entry dirty, ends the list.
void add_control(PluginCore& core, Control& c);

// Fills the slot arrays and the list once per editor object, then selects the current
// program again so that texts, colours and readouts match the patch. Needs the engine; the
// control side's lock held (editor_layout takes it).
void build_layout(PluginCore& core);

// The name field shows and edits the current patch's name: points the field at it.
// Returns the field, or null when the panel has not been built.
Control* sync_name_field(PluginCore& core);
