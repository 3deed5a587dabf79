// The record that the framework and the synth share.
//
// The framework (the plug-in object, MIDI intake, host operations) fills it with generic
// defaults, the synth's `synth_setup` completes it, and from then on everything the two
// sides exchange goes through it: identity and counts, sample rate and block size, the 16
// MIDI channel states, the parameter values, the editor's size and colours, the command
// callback and the engine. The framework reaches the synth only through this record and
// the operations of synth_api.h.
#pragma once

#include <atomic>
#include <cstdint>

struct SynthEngine;
struct Control;
struct Exclusion;

inline constexpr int kMidiChannels = 16;
inline constexpr int kMaxAudioChannels = 16;
inline constexpr int kModulePathLen = 260;

// One MIDI event queued for the next block.
struct QueuedEvent {
  int32_t delta;     // frames from the block's first frame, as the host gave it
  uint8_t bytes[3];  // status, data 1, data 2
};

// What the framework keeps for each MIDI channel.
struct ChannelState {
  uint8_t notes[128];   // velocity of the last note-on not yet ended, 0 = silent
  float volume;         // CC 7 / 127
  float expression;     // CC 11 / 127
  float pan_left;       // gains from CC 10
  float pan_right;
  float bend_factor;    // pitch ratio from the wheel
  float modulation;     // CC 1 / 127
  float bend_range;     // ratio at full upward bend, 2^(semitones / 12)
  uint8_t rpn_lsb;      // last CC 100
  uint8_t rpn_msb;      // last CC 101
};

// Effect name, vendor, product, then name and label of each parameter. A null entry reads
// as an empty text.
struct NameTable {
  const char* effect_name;
  const char* vendor;
  const char* product;
  const char* const* param_texts;  // 2 × param_count entries: name, label, name, label, ...
};

using CommandProc = void (*)(struct PluginCore* core, int32_t code, int32_t message);

struct PluginCore {
  int32_t unique_id;
  int32_t vendor_version;
  uint32_t features;   // bit 0 receiveVstEvents, bit 1 receiveVstMidiEvent, bit 2 has editor
  int32_t program_count;
  int32_t param_count;
  int32_t cur_program;
  uint8_t num_inputs;
  uint8_t num_outputs;
  uint8_t vendor_len;
  uint8_t product_len;
  uint8_t param_text_len;
  uint8_t is_synth;
  uint8_t chunks;
  const char* module_path;  // process-wide buffer of kModulePathLen characters
  char text_buf[1024];      // scratch for display texts while refreshing param_values
  char drop_path[264];      // last file dropped on the editor
  const NameTable* names;
  float sample_rate;
  float inv_sample_rate;
  int32_t block_size;
  ChannelState channels[kMidiChannels];
  float* param_values;      // param_count normalised values kept by the plug-in object
  SynthEngine* engine;
  uint32_t line_colour;
  uint32_t back_colour;
  void* gui_window;         // the editor's window while it is open, else null
  int32_t gui_width;
  int32_t gui_height;
  float gui_scale;
  Control* control_list;
  CommandProc command;
  int32_t redraw_all;       // pending full redraws of the editor
  Exclusion* exclusion;     // the plug-in object's audio/control exclusion
};

// Start values of a channel: nothing sounding, full volume and expression, centred pan and
// bend, a bend range of twelve semitones.
void channel_state_reset(ChannelState& c);

// The editor's window handle and the count of pending full redraws are shared by the audio
// thread (redraw bits after a block), the host's threads (program changes, state loads) and
// the editor's thread (open, close, paint): every access goes through these atomics.
inline void* core_window(const PluginCore& c) {
  return std::atomic_ref<void*>(const_cast<void*&>(c.gui_window)).load();
}
inline void core_set_window(PluginCore& c, void* window) { std::atomic_ref<void*>(c.gui_window).store(window); }
inline int32_t core_redraws(const PluginCore& c) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(c.redraw_all)).load();
}
inline void core_set_redraws(PluginCore& c, int32_t n) { std::atomic_ref<int32_t>(c.redraw_all).store(n); }
inline void core_add_redraws(PluginCore& c, int32_t n) { std::atomic_ref<int32_t>(c.redraw_all).fetch_add(n); }
