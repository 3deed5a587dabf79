// The editor's panel as plain data: the Control records the synth lays out, the wave view's
// source, and the envelope readouts. The engine owns them for the editor; the synth side
// (change propagation, program selection, the parameter map) only sets texts, colours and
// dirty marks here. Drawing and interaction live in src/editor.
#pragma once

#include <cstdint>

struct EnvShape;

enum ControlType : uint8_t {
  fader = 1,
  selector = 2,
  hslider = 3,
  vslider = 4,
  toggle_box = 5,
  toggle_circle = 6,
  knob = 7,
  label = 8,
  text_field = 9,
  panel = 10,
  graph = 11,
};

inline constexpr uint32_t style_command = 1u << 0;
inline constexpr uint32_t style_bold = 1u << 24;
inline constexpr uint32_t style_italic = 1u << 25;
inline constexpr uint32_t style_underline = 1u << 26;
inline constexpr uint32_t style_strikeout = 1u << 27;

struct GraphSource {
  float lo;               // value at the bottom edge
  float hi;               // value at the top edge
  const float* samples;   // may be null
  int32_t count;
};

struct Control {
  uint8_t type;           // ControlType; read as signed, a negative type is skipped
  int8_t font_height;
  uint8_t dirty;
  const char* text;
  uint32_t style;
  int32_t x, y, w, h;     // unscaled pixels
  uint32_t face;          // GDI colour 0x00BBGGRR
  uint32_t ink;
  int32_t index;          // parameter index, command code, or -1
  int32_t steps;
  uint32_t text_max;
  float value;
  const float* choices;
  GraphSource* source;
  Control* next;
};

inline constexpr int kControlSlots = 42;
inline constexpr int kLabelSlots = 42;
inline constexpr int kPanelSlots = 18;
inline constexpr int kReadoutLen = 32;

// Slots the synth side touches by number.
inline constexpr int kSlotFormType = 0;
inline constexpr int kSlotLfoForm = 15;
inline constexpr int kSlotOversampling = 41;
inline constexpr int kPanelLevelReadout = 9;
inline constexpr int kPanelTimeReadout = 10;
inline constexpr int kPanelNameField = 13;
inline constexpr int kPanelWaveView = 14;
inline constexpr int kPanelEnvSelectFirst = 6;  // panel slots 6, 7, 8

struct PanelState {
  Control control_slots[kControlSlots];
  Control label_slots[kLabelSlots];
  Control panel_slots[kPanelSlots];
  GraphSource wave_view_source;
  char level_readout[kReadoutLen];
  char time_readout[kReadoutLen];
  uint8_t env_selected;   // 0..2, the envelope the envelope sliders edit
  EnvShape* env_edit;     // env[env_selected] of the current patch
};

// Shows a wave-form type: the Type selector's name and which Param knobs are live.
void show_form_type(PanelState& p, int type);
// Names on the LFO and oversampling selectors (null for values without a name).
const char* lfo_form_name(int lfo_form);
const char* oversampling_name(int oversampling);
// Rewrites both envelope readouts from env_edit ("Level:A=%04d", "Time:A=%06d").
void panel_format_readouts(PanelState& p);
// Marks every entry of the control list bound to parameter index dirty.
void panel_mark_bound(Control* list, int32_t index);
