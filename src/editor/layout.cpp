// The panel of this synth as data: one row per entry, in the order of the control list.
//
// Control slot k is bound to parameter k; label slot k holds the caption under control
// slot k (2 pixels below a knob or slider, 6 below a selector; neighbouring knobs 60 pixels
// apart); the panel slots hold the section bars, the envelope selectors and readouts, the
// name field, the wave view and the file buttons. Parameters 14 (mod_y) and 18 (lfo_mod)
// have no control, and the oversampling selector no caption: those slots stay zero.
#include "editor/layout.h"

#include <cstring>
#include <iterator>

#include "panel/panel_colours.h"
#include "panel/panel_state.h"
#include "patch/patch.h"
#include "synth/command.h"
#include "synth/synth_api.h"

namespace {

// Selects which slot array of PanelState holds the entry; slot numbers count separately within
// each group.
enum class Group : uint8_t { control, label, panel };
// Texts that live in the engine or the patch rather than in the table.
enum class TextRef : uint8_t { table, level_readout, time_readout, patch_name };

// One panel entry as constant data, copied field by field into a Control by build_layout.
// Positions and sizes are unscaled; scaled_rect applies the GUI scale when drawing and hit
// testing.
struct LayoutRow {
  Group group;
  uint8_t slot;
  uint8_t type;
  int16_t x, y, w, h;
  uint32_t face, ink;
  uint32_t style;
  // A parameter number in a control row, a command code in a row with style_command; title bars
  // without a command use -1.
  int32_t index;
  // The meaning follows the type: the number of choices for a selector, the pixels of pointer
  // travel for a knob.
  int32_t steps;
  const char* text;
  // A value other than table takes precedence over text, which such rows leave null.
  TextRef ref;
  const float* choices;
};

// step_selector looks for the current value here by exact float comparison, then takes a neighbour
// with wrapping: a left press on 0.5 gives 0.1, a right press on 0.1 gives 0.5. A value that
// matches no choice goes to the first on a left press and the last on a right press.
constexpr float kFormChoices[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
constexpr float kLfoChoices[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
constexpr float kOversamplingChoices[] = {0.1f, 0.2f, 0.3f};

constexpr uint32_t kLevelInk = 0xCCAAAA, kTimeInk = 0xAAAACC;
// Pointer travel in pixels for a knob's whole range: a drag of 20 pixels changes the value by 20 /
// 200 = 0.1, or by 0.02 with Shift held.
constexpr int32_t kKnobTravel = 200;
constexpr int16_t kKnob = 56, kSliderW = 32, kSliderH = 136, kBarH = 20;

// The slot number is passed on twice, as array position and as parameter index, so the two cannot
// drift apart in the table.
constexpr LayoutRow knob_row(uint8_t slot, int16_t x, int16_t y, uint32_t face, uint32_t ink) {
  return {Group::control, slot, knob, x, y, kKnob, kKnob, face, ink, 0, slot, kKnobTravel,
          nullptr, TextRef::table, nullptr};
}
// All sliders share one top edge and end at 228 + 136 = 364, two pixels above their captions at
// 366. Steps stay 0 because a slider's travel comes from its height less the thumb.
constexpr LayoutRow slider_row(uint8_t slot, int16_t x, uint32_t face, uint32_t ink) {
  return {Group::control, slot, vslider, x, 228, kSliderW, kSliderH, face, ink, 0, slot, 0,
          nullptr, TextRef::table, nullptr};
}
// steps must equal the length of choices, since step_selector uses it as the bound for indexing
// that array.
constexpr LayoutRow selector_row(uint8_t slot, int16_t x, int16_t y, int16_t w, int16_t h,
                                 uint32_t face, uint32_t ink, const char* text,
                                 const float* choices, int32_t steps) {
  return {Group::control, slot, selector, x, y, w, h, face, ink, 0, slot, steps, text,
          TextRef::table, choices};
}
constexpr LayoutRow caption_row(uint8_t slot, int16_t x, int16_t y, int16_t w, const char* text) {
  return {Group::label, slot, label, x, y, w, kBarH, kGreyFace, kGreyInk, 0, 0, 0, text,
          TextRef::table, nullptr};
}
// The defaults give a plain title bar. A row that passes style_command must pass its code too,
// because send_command sends the index as the command.
constexpr LayoutRow bar_row(uint8_t slot, int16_t x, int16_t y, int16_t w, const char* text,
                            uint32_t face = kGreyFace, uint32_t style = 0, int32_t index = -1,
                            TextRef ref = TextRef::table) {
  return {Group::panel, slot, label, x, y, w, kBarH, face, kGreyInk, style, index, 0, text, ref,
          nullptr};
}
// A button is a selector without choices: step_selector hands its value back unchanged, and
// style_command makes press and release send the code held in index.
constexpr LayoutRow button_row(uint8_t slot, int16_t y, uint32_t face, uint32_t ink,
                               int32_t code, const char* text) {
  return {Group::panel, slot, selector, 604, y, 56, kBarH, face, ink, style_command, code, 0,
          text, TextRef::table, nullptr};
}

// Row order matters, as hit_test returns the first entry in the list that contains the point and
// borders count as inside. At scale 1 the point (240, 210) lies on the right edge of the
// "Envelope" bar (4 + 236) and the left edge of "Amp."; the earlier row, "Envelope", gets the
// press.
constexpr LayoutRow kLayout[] = {
    bar_row(0, 4, 2, 536, "Wave form"),
    selector_row(0, 8, 28, 48, 48, kRedFace, kRedInk, nullptr, kFormChoices, 5),
    caption_row(0, 4, 82, 56, "Type"),
    knob_row(1, 64, 24, kOliveFace, kOliveInk),
    caption_row(1, 64, 82, 56, "Window"),
    knob_row(2, 124, 24, kRedFace, kRedInk),
    caption_row(2, 124, 82, 56, "Param.1"),
    knob_row(3, 184, 24, kRedFace, kRedInk),
    caption_row(3, 184, 82, 56, "Param.2"),
    knob_row(4, 244, 24, kRedFace, kRedInk),
    caption_row(4, 244, 82, 56, "Param.3"),
    knob_row(5, 304, 24, kOliveFace, kOliveInk),
    caption_row(5, 304, 82, 56, "Param.4"),
    knob_row(6, 364, 24, kBlueFace, kBlueInk),
    caption_row(6, 364, 82, 56, "Param.5"),
    knob_row(7, 424, 24, kBlueFace, kBlueInk),
    caption_row(7, 424, 82, 56, "Param.6"),
    knob_row(8, 484, 24, kBlueFace, kBlueInk),
    caption_row(8, 484, 82, 56, "Param.7"),
    bar_row(1, 544, 2, 116, "Sub"),
    knob_row(9, 544, 24, kRedFace, kRedInk),
    caption_row(9, 544, 82, 56, "Mix"),
    knob_row(10, 604, 24, kBlueFace, kBlueInk),
    caption_row(10, 604, 82, 56, "Tune"),
    bar_row(2, 4, 104, 176, "Modulation"),
    knob_row(11, 4, 126, kRedFace, kRedInk),
    caption_row(11, 4, 184, 56, "Level"),
    knob_row(12, 64, 126, kOliveFace, kOliveInk),
    caption_row(12, 64, 184, 56, "Times"),
    knob_row(13, 124, 126, kBlueFace, kBlueInk),
    caption_row(13, 124, 184, 56, "X"),
    bar_row(3, 184, 104, 296, "LFO"),
    selector_row(15, 188, 130, 48, 48, kRedFace, kRedInk, "Sin", kLfoChoices, 6),
    caption_row(15, 184, 184, 56, "Type"),
    knob_row(16, 244, 126, kOliveFace, kOliveInk),
    caption_row(16, 244, 184, 56, "Freq."),
    knob_row(17, 304, 126, kBlueFace, kBlueInk),
    caption_row(17, 304, 184, 56, "Amp."),
    knob_row(19, 364, 126, kBlueFace, kBlueInk),
    caption_row(19, 364, 184, 56, "Pitch"),
    knob_row(20, 424, 126, kBlueFace, kBlueInk),
    caption_row(20, 424, 184, 56, "Filter"),
    bar_row(4, 484, 104, 176, "Filter"),
    knob_row(21, 484, 126, kOliveFace, kOliveInk),
    caption_row(21, 484, 184, 56, "HPF"),
    knob_row(22, 544, 126, kOliveFace, kOliveInk),
    caption_row(22, 544, 184, 56, "LPF"),
    knob_row(23, 604, 126, kRedFace, kRedInk),
    caption_row(23, 604, 184, 56, "Reso."),
    bar_row(5, 4, 206, 236, "Envelope", kGreyFace, style_command, CMD_DUMP),
    bar_row(6, 240, 206, 60, "Amp.", kRedFace, style_command, CMD_ENV_AMP),
    bar_row(7, 300, 206, 60, "Pitch", kEnvUnselected, style_command, CMD_ENV_PITCH),
    bar_row(8, 360, 206, 60, "Filter", kEnvUnselected, style_command, CMD_ENV_FILTER),
    knob_row(24, 4, 228, kRedFace, kRedInk),
    caption_row(24, 4, 286, 56, "Key"),
    knob_row(40, 4, 308, kRedFace, kRedInk),
    caption_row(40, 4, 366, 56, "Velocity"),
    selector_row(41, 4, 388, 56, 20, kOliveFace, kOliveInk, "x1", kOversamplingChoices, 3),
    slider_row(25, 64, 0x777788, kLevelInk),
    caption_row(25, 64, 366, 32, "A"),
    slider_row(26, 100, 0x666666, kLevelInk),
    caption_row(26, 100, 366, 32, "H"),
    slider_row(27, 136, 0x778877, kLevelInk),
    caption_row(27, 136, 366, 32, "D"),
    slider_row(28, 172, 0x666666, kLevelInk),
    caption_row(28, 172, 366, 32, "S"),
    slider_row(29, 208, 0x887777, kLevelInk),
    caption_row(29, 208, 366, 32, "E"),
    bar_row(9, 64, 388, 176, nullptr, kGreyFace, 0, -1, TextRef::level_readout),
    slider_row(30, 244, 0x777788, kTimeInk),
    caption_row(30, 244, 366, 32, "A"),
    slider_row(31, 280, 0x666666, kTimeInk),
    caption_row(31, 280, 366, 32, "H"),
    slider_row(32, 316, 0x778877, kTimeInk),
    caption_row(32, 316, 366, 32, "D"),
    slider_row(33, 352, 0x666666, kTimeInk),
    caption_row(33, 352, 366, 32, "S"),
    slider_row(34, 388, 0x887777, kTimeInk),
    caption_row(34, 388, 366, 32, "R"),
    bar_row(10, 244, 388, 176, nullptr, kGreyFace, 0, -1, TextRef::time_readout),
    bar_row(11, 424, 206, 116, "Chorus"),
    knob_row(35, 424, 228, kOliveFace, kOliveInk),
    caption_row(35, 424, 286, 56, "Freq."),
    knob_row(36, 484, 228, kOliveFace, kOliveInk),
    caption_row(36, 484, 286, 56, "Depth"),
    bar_row(12, 544, 206, 116, "Echo"),
    knob_row(37, 544, 228, kOliveFace, kOliveInk),
    caption_row(37, 544, 286, 56, "Level"),
    knob_row(38, 604, 228, kOliveFace, kOliveInk),
    caption_row(38, 604, 286, 56, "Time"),
    {Group::panel, kPanelNameField, text_field, 424, 308, 236, kBarH, 0xEEEEEE, kGreyInk, 0, -1, 0,
     nullptr, TextRef::patch_name, nullptr},
    knob_row(39, 424, 330, kRedFace, kRedInk),
    caption_row(39, 424, 388, 56, "Gain"),
    {Group::panel, kPanelWaveView, graph, 484, 330, 116, 78, kOliveFace, 0xFFFFAA, 0, -1, 0,
     nullptr, TextRef::table, nullptr},
    button_row(15, 330, kRedFace, kRedInk, CMD_SAVE, "Save"),
    button_row(16, 352, kBlueFace, kBlueInk, CMD_LOAD, "Load"),
    button_row(17, 374, kOliveFace, kOliveInk, CMD_KEEP, "Keep"),
};
// Catches a row lost or added by accident. Slot numbers must also be unique within a group: a
// second use would overwrite the first entry and, through add_control, cut the list behind it.
static_assert(std::size(kLayout) == 97, "the panel has 97 entries");

constexpr uint32_t kLineColour = 0x555555;
constexpr uint32_t kBackColour = 0x888888;
constexpr int8_t kFontHeight = 16;

// Returns the address of storage inside PanelState, so the linked entries live as long as that
// panel does. The row's slot must lie within its group's array.
Control* slot_of(PanelState& p, const LayoutRow& row) {
  switch (row.group) {
    case Group::control: return &p.control_slots[row.slot];
    case Group::label: return &p.label_slots[row.slot];
    case Group::panel: return &p.panel_slots[row.slot];
  }
  // Reached only for a value outside the enumerators. build_layout dereferences the result, so a
  // new Group needs its own case above.
  return nullptr;
}

// Returns a pointer and copies no text, so a readout shows whatever its buffer holds later. The
// name pointer belongs to the patch that is current at layout time; sync_name_field moves it after
// a program change.
const char* text_of(PanelState& p, const Patch* patch, const LayoutRow& row) {
  switch (row.ref) {
    case TextRef::table: return row.text;
    case TextRef::level_readout: return p.level_readout;
    case TextRef::time_readout: return p.time_readout;
    case TextRef::patch_name: return patch != nullptr ? patch->name : nullptr;
  }
  return nullptr;
}

}  // namespace

void add_control(PluginCore& core, Control& c) {
  // Walking by the address of the link treats an empty list like any other: link then still points
  // at the list head. Each append walks the whole list, which for 97 entries adds up to 4656 steps
  // per layout.
  Control** link = &core.link.control_list;
  while (*link != nullptr) link = &(*link)->next;
  *link = &c;
  // An entry with index -1, or with an index from param_count upwards, is linked without touching
  // param_values.
  if (c.index >= 0 && c.index < core.id.param_count && core.param_values != nullptr &&
      core.engine != nullptr) {
    core.param_values[c.index] = core_get_param(core, c.index, core.text_buf);
  }
  c.dirty = 1;
  // The next append stops its walk at this null, so it is set even if the entry carried an old
  // link.
  c.next = nullptr;
}

void build_layout(PluginCore& core) {
  PanelState* panel = core_panel(core);
  if (panel == nullptr) return;
  PanelState& p = *panel;
  const Patch* patch = core_current_patch(core);
  // Clearing gives slots without a row type 0, which draws nothing, and resets the fields that the
  // loop sets only for certain rows, text_max and source.
  std::memset(p.control_slots, 0, sizeof p.control_slots);
  std::memset(p.label_slots, 0, sizeof p.label_slots);
  std::memset(p.panel_slots, 0, sizeof p.panel_slots);
  core.link.line_colour = kLineColour;
  core.link.back_colour = kBackColour;
  // Emptied before the first append, so that the finished list holds exactly the table's rows in
  // table order.
  core.link.control_list = nullptr;

  for (const LayoutRow& row : kLayout) {
    Control& c = *slot_of(p, row);
    c.type = row.type;
    c.font_height = kFontHeight;
    c.text = text_of(p, patch, row);
    c.style = row.style;
    c.x = row.x, c.y = row.y, c.w = row.w, c.h = row.h;
    c.face = row.face;
    c.ink = row.ink;
    c.index = row.index;
    c.steps = row.steps;
    c.choices = row.choices;
    // text_edit_finish stores nothing while text_max is 0, so this limit is what makes the name
    // editable.
    if (row.ref == TextRef::patch_name) c.text_max = kNameLen;
    // Compared by address, so a caption or control row with the same slot number does not match.
    if (&c == &p.panel_slots[kPanelWaveView]) {
      // The synth keeps the view's samples on its current table; the layout sets the scale.
      p.wave_view_source.lo = -1.0f;
      p.wave_view_source.hi = 1.0f;
      c.source = &p.wave_view_source;
    }
    // Comes after the fields are filled, because add_control reads the index to decide whether to
    // fetch a parameter value.
    add_control(core, c);
  }
  // Keeps the current program: full recompute, readouts, the wave-form type's knobs.
  core_select_program(core, -1);
}

// text_edit_open and text_edit_finish both come through here before they use the name, as the
// current patch may have changed since layout. Only the pointer and the limit are set; the name
// itself is left alone.
Control* sync_name_field(PluginCore& core) {
  PanelState* panel = core_panel(core);
  if (panel == nullptr || core.link.control_list == nullptr) return nullptr;
  Control& field = panel->panel_slots[kPanelNameField];
  // A cleared slot has type 0, so this tells a filled name field from one whose row has not been
  // laid out yet.
  if (field.type != text_field) return nullptr;
  const Patch* patch = core_current_patch(core);
  field.text = patch != nullptr ? patch->name : nullptr;
  field.text_max = kNameLen;
  return &field;
}
