// The plain-data operations on the editor's panel that the synth side runs: the names on
// the three selectors, which Param knobs are live for a wave-form type, the envelope
// readouts, and dirty marks for the entries bound to a parameter. Nothing here draws;
// the editor paints whatever these leave marked dirty.
#include <cstdio>
#include <iterator>

#include "panel/panel_colours.h"
#include "panel/panel_state.h"
#include "patch/patch.h"

namespace {

constexpr const char* kFormNames[] = {nullptr, "Sin", "Rect", "Rect2", "Sin-N", "Sin-X"};
constexpr const char* kLfoFormNames[] = {"Sin", "Tri", "Saw", "Square", "Main", "Mod."};
constexpr const char* kOversamplingNames[] = {nullptr, "x1", "x2", "SCC"};

// Param.1 … Param.7 sit in control slots 2 to 8; each has its own colour pair when live.
constexpr int kFirstParamSlot = 2;
constexpr int kParamKnobs = 7;
struct KnobColours {
  uint32_t face;
  uint32_t ink;
};
constexpr KnobColours kParamColours[kParamKnobs] = {
    {kRedFace, kRedInk},   {kRedFace, kRedInk},   {kRedFace, kRedInk},   {kOliveFace, kOliveInk},
    {kBlueFace, kBlueInk}, {kBlueFace, kBlueInk}, {kBlueFace, kBlueInk},
};
constexpr KnobColours kGreyKnob = {kGreyFace, kGreyInk};

// Live Param knobs per wave-form type 0 … 5; 0 = the type leaves the colours alone.
constexpr int kLiveKnobs[] = {0, 2, 7, 7, 3, 2};

// The panel has this many records in all; a longer walk means a broken list.
constexpr int kMaxListEntries = kControlSlots + kLabelSlots + kPanelSlots;

}  // namespace

const char* lfo_form_name(int lfo_form) {
  if (lfo_form < 0 || lfo_form >= static_cast<int>(std::size(kLfoFormNames))) return nullptr;
  return kLfoFormNames[lfo_form];
}

const char* oversampling_name(int oversampling) {
  if (oversampling < 0 || oversampling >= static_cast<int>(std::size(kOversamplingNames))) return nullptr;
  return kOversamplingNames[oversampling];
}

void show_form_type(PanelState& p, int type) {
  const bool known = type >= 0 && type < static_cast<int>(std::size(kFormNames));
  Control& selector = p.control_slots[kSlotFormType];
  selector.text = known ? kFormNames[type] : nullptr;
  selector.dirty = 1;

  const int live = known ? kLiveKnobs[type] : 0;
  if (live == 0) return;
  for (int k = 0; k < kParamKnobs; ++k) {
    Control& knob = p.control_slots[kFirstParamSlot + k];
    const KnobColours c = k < live ? kParamColours[k] : kGreyKnob;
    knob.face = c.face;
    knob.ink = c.ink;
    knob.dirty = 1;
  }
}

void panel_format_readouts(PanelState& p) {
  if (p.env_edit == nullptr) return;
  std::snprintf(p.level_readout, sizeof p.level_readout, "Level:A=%04d", static_cast<int>(p.env_edit->lx[2]));
  std::snprintf(p.time_readout, sizeof p.time_readout, "Time:A=%06d", static_cast<int>(p.env_edit->tx[0]));
  p.panel_slots[kPanelLevelReadout].dirty = 1;
  p.panel_slots[kPanelTimeReadout].dirty = 1;
}

void panel_mark_bound(Control* list, int32_t index) {
  int walked = 0;
  for (Control* c = list; c != nullptr && walked < kMaxListEntries; c = c->next, ++walked) {
    // Command entries carry a command code in `index`, not a parameter.
    if (c->index == index && (c->style & style_command) == 0) c->dirty = 1;
  }
}
