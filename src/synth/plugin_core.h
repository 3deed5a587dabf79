// The record a front end and the synth share for one instance, in three slices:
//   - `id`: identity and counts, what the front end reports to its host (core_setup fills it);
//   - `channels`: the MIDI channel states the front end's intake keeps; the engine reads only
//     the first, through a const pointer;
//   - `link`: the editor window's link (window handle, redraws, control list, colours).
// The rest is the synth's own: the engines of both sides and their hand-over, the
// audio/control exclusion, the parameter values, the rate and block size of the last
// preparation, the command handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/channel_state.h"
#include "panel/editor_link.h"
#include "facade/synth.h"

struct SynthEngine;
struct Exclusion;
struct Handover;

inline constexpr int kMaxAudioChannels = 16;
inline constexpr int kModulePathLen = 260;

// Effect name, vendor, product, then name and label of each parameter. A null entry reads
// as an empty text.
struct NameTable {
  const char* effect_name;
  const char* vendor;
  const char* product;
  const char* const* param_texts;  // 2 × param_count entries: name, label, name, label, ...
};

// bit 0 receives events, bit 1 receives MIDI events, bit 2 has an editor.
inline constexpr uint32_t kFeatureEvents = 1u << 0;
inline constexpr uint32_t kFeatureMidiEvents = 1u << 1;
inline constexpr uint32_t kFeatureEditor = 1u << 2;

struct SynthIdentity {
  int32_t unique_id;
  int32_t vendor_version;
  uint32_t features;
  int32_t program_count;
  int32_t param_count;
  uint8_t num_inputs;
  uint8_t num_outputs;
  uint8_t vendor_len;
  uint8_t product_len;
  uint8_t param_text_len;
  uint8_t is_synth;
  uint8_t chunks;
  const NameTable* names;
  int32_t gui_width;
  int32_t gui_height;
  float gui_scale;
};

using CommandProc = void (*)(struct PluginCore* core, int32_t code, int32_t message);

// Asks the user for a patch file to save (save true) or to load, with owner as the dialog's
// owner window (may be null) and start_folder as where it opens (may be empty). True with a
// terminated path when one was chosen; false for a cancelled dialog, no dialog, or a path
// that does not fit capacity (a cut path would name another file).
using PathChooser = bool (*)(void* owner, const char* start_folder, bool save, char* path, size_t capacity);

struct PluginCore {
  SynthIdentity id;
  ChannelState channels[kMidiChannels];
  EditorLink link;
  int32_t cur_program;
  const char* module_path;  // the module's path, kModulePathLen characters at most
  char text_buf[1024];      // scratch for display texts while refreshing param_values
  float sample_rate;
  int32_t block_size;
  float* param_values;      // param_count normalised values kept for the host and the editor
  SynthEngine* engine;      // the control side's engine: the bank, the patch edits, the panel
  SynthEngine* player;      // the audio side's engine (synth/handover.h); null on a bare engine
  Handover* handover;
  CommandProc command;
  PathChooser choose_path;  // this instance's file dialogs; null: Save and Load do nothing
  Exclusion* exclusion;     // the audio/control exclusion of this instance
  SynthListener listener;   // what the host hears of the panel's edits (members may be null)
};

inline void* core_window(const PluginCore& c) { return link_window(c.link); }
inline void core_set_window(PluginCore& c, void* window) { link_set_window(c.link, window); }
inline int32_t core_redraws(const PluginCore& c) { return link_redraws(c.link); }
inline void core_set_redraws(PluginCore& c, int32_t n) { link_set_redraws(c.link, n); }
inline void core_add_redraws(PluginCore& c, int32_t n) { link_add_redraws(c.link, n); }
