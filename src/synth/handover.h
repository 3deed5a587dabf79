// The hand-over between the control side and the audio side of one synth instance.
//
// The control side (host parameter, program and state calls, the editor, file loads; one
// thread at a time under the control lock) edits its own engine, `core.engine`, and its
// bank, exactly as change propagation always has. After each change it fills a spare
// DerivedSet from that engine and publishes it; the audio side takes the newest published
// set into the engine it plays, `core.player`, at the start of its next engine call (a piece
// boundary). Three sets rotate between the sides through one atomic exchange each way, so
// neither side ever waits for the other: a set published but not yet taken is simply
// replaced by a newer one, and the storage the player gives up comes back with its set.
//
// MIDI controllers 1 and 20 … 26 change the patch on the audio side. Their values travel the
// other way, each through an atomic value and a sequence count: the control side brings its
// patch and engine up to date with them before it reads or changes anything (`sync`), and a
// set published before a controller moved is corrected on the audio side when taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/derived_set.h"
#include "patch/patch.h"

struct PluginCore;

// sub_mix, sub_tune, mod_amp (UPD_SUB), lfo_freq, lfo_amp, lfo_pch, lfo_lpf and the
// modulation wheel (UPD_LFO).
inline constexpr int kLiveControls = 8;

struct Handover {
  DerivedSet sets[3];
  uint32_t set_seq[3][kLiveControls];  // controller counts each set's state reflects
  std::atomic<uint32_t> pending{1};    // the published set's index, kFresh until taken

  // Control side.
  uint32_t spare = 0;
  LineGens filled{};
  uint32_t seen[kLiveControls] = {};   // controller counts the control engine reflects
  bool unsent = false;                 // a change whose set could not be filled
  // While deferring (core_defer_begin … core_defer_end), patch changes only edit the
  // records and collect here what the one change propagation at the end must rebuild.
  bool deferring = false;
  bool deferred_change = false;
  int32_t deferred_flags = 0;

  // Audio side.
  uint32_t held = 2;
  LineGens taken{};
  Patch playing{};                     // the record the player plays

  // Audio side to control side.
  std::atomic<uint32_t> control_seq[kLiveControls] = {};
  std::atomic<float> control_value[kLiveControls] = {};
};

// Control side. Makes the hand-over of a core whose engine and player exist; false (and
// nothing made) when it could not be allocated.
bool handover_make(PluginCore& core);
void handover_free(PluginCore& core);
// Brings the control engine up to date with the audio side's controllers, and hands over a
// change that could not be sent before. Call before reading or changing the patch.
void handover_sync(PluginCore& core);
// Hands the control engine's current state to the audio side.
void handover_publish(PluginCore& core);
// Under the preparation's exclusion (the audio side is out): prepares both engines alike.
void handover_prepare(PluginCore& core, float sample_rate, int32_t block_size);

// Audio side. Takes the newest published set, if any, into the player.
void handover_take(PluginCore& core);
// After the player handled controller `number`: passes its new value to the control side.
void handover_controller(PluginCore& core, int16_t number);
