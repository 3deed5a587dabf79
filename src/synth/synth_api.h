// The synth's calls, free of any plug-in format: what a front end (the VST 2.4 framework, a
// second format, a standalone player) and the editor call on one synth instance. The plug-in
// module links the real synth (src/synth over src/engine); the framework's own tests link a
// recording stand-in in its place. Every call receives the instance's PluginCore.
//
// Threads: core_setup and core_release run on the host's thread during construction and
// destruction; core_midi and core_render on the audio thread, which never waits for a
// control call (synth/handover.h); core_prepare under the preparation's exclusion (the audio
// side is kept out); every other call on one control thread at a time (the control lock).
#pragma once

#include <cstdint>

#include "synth/plugin_core.h"

struct Patch;
struct PanelState;

// Completes the PluginCore: identity, counts, names, the engine with its bank, prepared for
// the core's sample rate and block size.
void core_setup(PluginCore& core);
// Releases the engine and everything it owns.
void core_release(PluginCore& core);
void core_prepare(PluginCore& core, float sample_rate, int32_t block_size);
// Both return redraw bits: bit 0 a full editor redraw, bit 1 a repaint.
int32_t core_midi(PluginCore& core, uint8_t status, int16_t data1, int16_t data2);
int32_t core_render(PluginCore& core, float** inputs, float** outputs, int32_t frames);
void core_select_program(PluginCore& core, int32_t index);
void core_set_param(PluginCore& core, int32_t index, float value);
float core_get_param(PluginCore& core, int32_t index, char* text);
// Takes in what the audio side's MIDI controllers changed in the current record, so that the
// bank's bytes show it (before handing out host state). Control lock held.
void core_take_controllers(PluginCore& core);
// The bank of program_count records (host state of the whole bank) and the current one.
Patch* core_bank(PluginCore& core);
Patch* core_current_patch(PluginCore& core);
// After host state replaced records of the bank: full change propagation and the editor's
// wave-form type.
void core_state_loaded(PluginCore& core);
// After the caller changed the current record directly (the editor's name field): hands the
// change to the audio side.
void core_patch_edited(PluginCore& core);
// Several patch changes made in a row under one hold of the control lock (callers that
// combine the requests of several threads): between the two calls each change only edits
// the records and the panel, and core_defer_end makes one change propagation and one
// hand-over for them all. Outside such a pair every change is propagated at once.
void core_defer_begin(PluginCore& core);
void core_defer_end(PluginCore& core);
// The editor's model the synth keeps up to date; null without an engine.
PanelState* core_panel(PluginCore& core);

// Reads every parameter's value into param_values (the display texts go to text_buf): after
// a program change or a state load, and before the editor draws the whole panel.
inline void refresh_param_values(PluginCore& core) {
  if (core.param_values == nullptr) return;
  for (int32_t i = 0; i < core.id.param_count; ++i) core.param_values[i] = core_get_param(core, i, core.text_buf);
}
