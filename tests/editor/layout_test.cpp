// The panel as the synth lays it out: every entry in list order with its slot, type,
// rectangle, colours, binding and caption, and the fields every entry of a kind shares.
#include <cstring>
#include <string>

#include "editor/layout.h"
#include "panel/panel_state.h"
#include "synth/plugin_core.h"
#include "panel_fixture.h"
#include "synth/param_map.h"

namespace {

// Tells which of the panel's three slot arrays a row's slot number refers to; the same number in
// two groups means two different entries.
enum class G { control, label, panel };

struct Row {
  G group;
  int slot;
  uint8_t type;
  int32_t x, y, w, h;
  uint32_t face, ink;
  // −1 binds nothing, 0 to 41 is a parameter number and 100 upward is a command code. Rows of the
  // label group all hold 0, whichever knob they caption.
  int32_t index;
  // Null either means that the entry has no text or that its text comes from the engine or the
  // patch; the list test tells these cases apart.
  const char* text;
};

// The design's two layout tables merged in list order.
const Row kRows[] = {
    {G::panel, 0, label, 4, 2, 536, 20, 0xBBBBBB, 0x333333, -1, "Wave form"},
    {G::control, 0, selector, 8, 28, 48, 48, 0x5555FF, 0x080855, 0, nullptr},
    {G::label, 0, label, 4, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Type"},
    {G::control, 1, knob, 64, 24, 56, 56, 0xAAAA55, 0x084408, 1, nullptr},
    {G::label, 1, label, 64, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Window"},
    {G::control, 2, knob, 124, 24, 56, 56, 0x5555FF, 0x080855, 2, nullptr},
    {G::label, 2, label, 124, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.1"},
    {G::control, 3, knob, 184, 24, 56, 56, 0x5555FF, 0x080855, 3, nullptr},
    {G::label, 3, label, 184, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.2"},
    {G::control, 4, knob, 244, 24, 56, 56, 0x5555FF, 0x080855, 4, nullptr},
    {G::label, 4, label, 244, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.3"},
    {G::control, 5, knob, 304, 24, 56, 56, 0xAAAA55, 0x084408, 5, nullptr},
    {G::label, 5, label, 304, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.4"},
    {G::control, 6, knob, 364, 24, 56, 56, 0xFF5555, 0x550808, 6, nullptr},
    {G::label, 6, label, 364, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.5"},
    {G::control, 7, knob, 424, 24, 56, 56, 0xFF5555, 0x550808, 7, nullptr},
    {G::label, 7, label, 424, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.6"},
    {G::control, 8, knob, 484, 24, 56, 56, 0xFF5555, 0x550808, 8, nullptr},
    {G::label, 8, label, 484, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Param.7"},
    {G::panel, 1, label, 544, 2, 116, 20, 0xBBBBBB, 0x333333, -1, "Sub"},
    {G::control, 9, knob, 544, 24, 56, 56, 0x5555FF, 0x080855, 9, nullptr},
    {G::label, 9, label, 544, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Mix"},
    {G::control, 10, knob, 604, 24, 56, 56, 0xFF5555, 0x550808, 10, nullptr},
    {G::label, 10, label, 604, 82, 56, 20, 0xBBBBBB, 0x333333, 0, "Tune"},
    {G::panel, 2, label, 4, 104, 176, 20, 0xBBBBBB, 0x333333, -1, "Modulation"},
    {G::control, 11, knob, 4, 126, 56, 56, 0x5555FF, 0x080855, 11, nullptr},
    {G::label, 11, label, 4, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Level"},
    {G::control, 12, knob, 64, 126, 56, 56, 0xAAAA55, 0x084408, 12, nullptr},
    {G::label, 12, label, 64, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Times"},
    {G::control, 13, knob, 124, 126, 56, 56, 0xFF5555, 0x550808, 13, nullptr},
    {G::label, 13, label, 124, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "X"},
    {G::panel, 3, label, 184, 104, 296, 20, 0xBBBBBB, 0x333333, -1, "LFO"},
    {G::control, 15, selector, 188, 130, 48, 48, 0x5555FF, 0x080855, 15, nullptr},
    {G::label, 15, label, 184, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Type"},
    {G::control, 16, knob, 244, 126, 56, 56, 0xAAAA55, 0x084408, 16, nullptr},
    {G::label, 16, label, 244, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Freq."},
    {G::control, 17, knob, 304, 126, 56, 56, 0xFF5555, 0x550808, 17, nullptr},
    {G::label, 17, label, 304, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Amp."},
    {G::control, 19, knob, 364, 126, 56, 56, 0xFF5555, 0x550808, 19, nullptr},
    {G::label, 19, label, 364, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Pitch"},
    {G::control, 20, knob, 424, 126, 56, 56, 0xFF5555, 0x550808, 20, nullptr},
    {G::label, 20, label, 424, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Filter"},
    {G::panel, 4, label, 484, 104, 176, 20, 0xBBBBBB, 0x333333, -1, "Filter"},
    {G::control, 21, knob, 484, 126, 56, 56, 0xAAAA55, 0x084408, 21, nullptr},
    {G::label, 21, label, 484, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "HPF"},
    {G::control, 22, knob, 544, 126, 56, 56, 0xAAAA55, 0x084408, 22, nullptr},
    {G::label, 22, label, 544, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "LPF"},
    {G::control, 23, knob, 604, 126, 56, 56, 0x5555FF, 0x080855, 23, nullptr},
    {G::label, 23, label, 604, 184, 56, 20, 0xBBBBBB, 0x333333, 0, "Reso."},
    {G::panel, 5, label, 4, 206, 236, 20, 0xBBBBBB, 0x333333, 104, "Envelope"},
    {G::panel, 6, label, 240, 206, 60, 20, 0x5555FF, 0x333333, 105, "Amp."},
    {G::panel, 7, label, 300, 206, 60, 20, 0xAAAACC, 0x333333, 106, "Pitch"},
    {G::panel, 8, label, 360, 206, 60, 20, 0xAAAACC, 0x333333, 107, "Filter"},
    {G::control, 24, knob, 4, 228, 56, 56, 0x5555FF, 0x080855, 24, nullptr},
    {G::label, 24, label, 4, 286, 56, 20, 0xBBBBBB, 0x333333, 0, "Key"},
    {G::control, 40, knob, 4, 308, 56, 56, 0x5555FF, 0x080855, 40, nullptr},
    {G::label, 40, label, 4, 366, 56, 20, 0xBBBBBB, 0x333333, 0, "Velocity"},
    {G::control, 41, selector, 4, 388, 56, 20, 0xAAAA55, 0x084408, 41, nullptr},
    {G::control, 25, vslider, 64, 228, 32, 136, 0x777788, 0xCCAAAA, 25, nullptr},
    {G::label, 25, label, 64, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "A"},
    {G::control, 26, vslider, 100, 228, 32, 136, 0x666666, 0xCCAAAA, 26, nullptr},
    {G::label, 26, label, 100, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "H"},
    {G::control, 27, vslider, 136, 228, 32, 136, 0x778877, 0xCCAAAA, 27, nullptr},
    {G::label, 27, label, 136, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "D"},
    {G::control, 28, vslider, 172, 228, 32, 136, 0x666666, 0xCCAAAA, 28, nullptr},
    {G::label, 28, label, 172, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "S"},
    {G::control, 29, vslider, 208, 228, 32, 136, 0x887777, 0xCCAAAA, 29, nullptr},
    {G::label, 29, label, 208, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "E"},
    {G::panel, 9, label, 64, 388, 176, 20, 0xBBBBBB, 0x333333, -1, nullptr},
    {G::control, 30, vslider, 244, 228, 32, 136, 0x777788, 0xAAAACC, 30, nullptr},
    {G::label, 30, label, 244, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "A"},
    {G::control, 31, vslider, 280, 228, 32, 136, 0x666666, 0xAAAACC, 31, nullptr},
    {G::label, 31, label, 280, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "H"},
    {G::control, 32, vslider, 316, 228, 32, 136, 0x778877, 0xAAAACC, 32, nullptr},
    {G::label, 32, label, 316, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "D"},
    {G::control, 33, vslider, 352, 228, 32, 136, 0x666666, 0xAAAACC, 33, nullptr},
    {G::label, 33, label, 352, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "S"},
    {G::control, 34, vslider, 388, 228, 32, 136, 0x887777, 0xAAAACC, 34, nullptr},
    {G::label, 34, label, 388, 366, 32, 20, 0xBBBBBB, 0x333333, 0, "R"},
    {G::panel, 10, label, 244, 388, 176, 20, 0xBBBBBB, 0x333333, -1, nullptr},
    {G::panel, 11, label, 424, 206, 116, 20, 0xBBBBBB, 0x333333, -1, "Chorus"},
    {G::control, 35, knob, 424, 228, 56, 56, 0xAAAA55, 0x084408, 35, nullptr},
    {G::label, 35, label, 424, 286, 56, 20, 0xBBBBBB, 0x333333, 0, "Freq."},
    {G::control, 36, knob, 484, 228, 56, 56, 0xAAAA55, 0x084408, 36, nullptr},
    {G::label, 36, label, 484, 286, 56, 20, 0xBBBBBB, 0x333333, 0, "Depth"},
    {G::panel, 12, label, 544, 206, 116, 20, 0xBBBBBB, 0x333333, -1, "Echo"},
    {G::control, 37, knob, 544, 228, 56, 56, 0xAAAA55, 0x084408, 37, nullptr},
    {G::label, 37, label, 544, 286, 56, 20, 0xBBBBBB, 0x333333, 0, "Level"},
    {G::control, 38, knob, 604, 228, 56, 56, 0xAAAA55, 0x084408, 38, nullptr},
    {G::label, 38, label, 604, 286, 56, 20, 0xBBBBBB, 0x333333, 0, "Time"},
    {G::panel, 13, text_field, 424, 308, 236, 20, 0xEEEEEE, 0x333333, -1, nullptr},
    {G::control, 39, knob, 424, 330, 56, 56, 0x5555FF, 0x080855, 39, nullptr},
    {G::label, 39, label, 424, 388, 56, 20, 0xBBBBBB, 0x333333, 0, "Gain"},
    {G::panel, 14, graph, 484, 330, 116, 78, 0xAAAA55, 0xFFFFAA, -1, nullptr},
    {G::panel, 15, selector, 604, 330, 56, 20, 0x5555FF, 0x080855, 100, "Save"},
    {G::panel, 16, selector, 604, 352, 56, 20, 0xFF5555, 0x550808, 101, "Load"},
    {G::panel, 17, selector, 604, 374, 56, 20, 0xAAAA55, 0x084408, 102, "Keep"},
};

// Gives the address of the slot itself, so the list can be checked for holding that very entry and
// not merely one with equal fields.
Control* slot_of(PanelState& p, const Row& r) {
  switch (r.group) {
    case G::control: return &p.control_slots[r.slot];
    case G::label: return &p.label_slots[r.slot];
    case G::panel: return &p.panel_slots[r.slot];
  }
  return nullptr;
}

// Looks at the raw bytes, padding included, so the check also covers fields that no test names.
// Reading an object through unsigned char is allowed for any type.
bool all_zero(const Control& c) {
  const auto* b = reinterpret_cast<const unsigned char*>(&c);
  for (size_t i = 0; i < sizeof c; ++i)
    if (b[i] != 0) return false;
  return true;
}

// Entries whose text or colours the current patch decides (checked by the form-type and
// propagation suites): the selector names and the Param knobs' colours.
bool text_from_patch(const Row& r) {
  return r.group == G::control && (r.slot == kSlotFormType || r.slot == kSlotLfoForm || r.slot == kSlotOversampling);
}
// Slots 2 to 8 are Param.1 to Param.7, which show_form_type colours live or grey by type. The
// table gives the live colours, so comparing them would fail wherever the current type greys a
// knob.
bool colour_from_patch(const Row& r) { return r.group == G::control && r.slot >= 2 && r.slot <= 8; }

using LayoutTest = PanelTest;

TEST_F(LayoutTest, EveryEntryInListOrder) {
  // Guards the table itself: a row lost here together with its entry in the layout would otherwise
  // go unnoticed.
  ASSERT_EQ(std::size(kRows), 97u);
  Control* c = core().link.control_list;
  // Table and list advance together, so an entry that is missing, added or moved shows up at the
  // first position where the two differ.
  for (size_t i = 0; i < std::size(kRows); ++i, c = c->next) {
    const Row& r = kRows[i];
    SCOPED_TRACE("list position " + std::to_string(i));
    // A list that is too short has to stop the test here, since the checks below read through c.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, slot_of(panel(), r));
    EXPECT_EQ(c->type, r.type);
    EXPECT_EQ(c->x, r.x);
    EXPECT_EQ(c->y, r.y);
    EXPECT_EQ(c->w, r.w);
    EXPECT_EQ(c->h, r.h);
    if (!colour_from_patch(r)) {
      EXPECT_EQ(c->face, r.face);
      EXPECT_EQ(c->ink, r.ink);
    }
    EXPECT_EQ(c->index, r.index);
    // The command style goes with the index: Save with index 100 must have it, while a knob with
    // index 1 and a heading with −1 must have no style at all.
    EXPECT_EQ(c->style, r.index >= 100 ? style_command : 0u);
    EXPECT_EQ(c->font_height, 16);
    if (!text_from_patch(r)) {
      if (r.text == nullptr) {
        // The name field and the two readouts show buffers owned elsewhere, so their null in the
        // table is no promise of an empty text. EngineTextsAndSources checks where they point.
        const bool engine_text = r.type == text_field ||
            (r.group == G::panel && (r.slot == kPanelLevelReadout || r.slot == kPanelTimeReadout));
        if (!engine_text) {
          EXPECT_EQ(c->text, nullptr);
        }
      } else {
        ASSERT_NE(c->text, nullptr);
        EXPECT_STREQ(c->text, r.text);
      }
    }
    // Knobs and vertical sliders share one step count per kind. Selectors are left out because
    // theirs is the number of their choices, which differs from one to the next.
    if (r.type == knob) {
      EXPECT_EQ(c->steps, 200);
    } else if (r.type == vslider) {
      EXPECT_EQ(c->steps, 0);
    }
  }
  EXPECT_EQ(c, nullptr) << "the list ends after 97 entries";
}

TEST_F(LayoutTest, UnusedSlotsStayEmpty) {
  // Parameters 14 and 18 have no entry on the panel, so their slots must stay untouched by the
  // layout.
  for (int slot : {14, 18}) EXPECT_TRUE(all_zero(panel().control_slots[slot])) << slot;
  // Label 41 joins them because the selector in slot 41 is laid out without a caption.
  for (int slot : {14, 18, 41}) EXPECT_TRUE(all_zero(panel().label_slots[slot])) << slot;
}

TEST_F(LayoutTest, SelectorsStepThroughTheirChoices) {
  struct Case { int slot; int steps; float first, last; };
  for (const Case& k : {Case{0, 5, 0.1f, 0.5f}, Case{15, 6, 0.0f, 0.5f}, Case{41, 3, 0.1f, 0.3f}}) {
    const Control& c = panel().control_slots[k.slot];
    // The array is indexed below, so a missing one has to end the test first.
    ASSERT_NE(c.choices, nullptr) << k.slot;
    EXPECT_EQ(c.steps, k.steps);
    EXPECT_EQ(c.choices[0], k.first);
    // steps counts the choices, so the last one sits at steps − 1: slot 0 has 5 steps and ends
    // with choices[4] = 0.5.
    EXPECT_EQ(c.choices[k.steps - 1], k.last);
  }
  // This selector starts at 0.0 where the other two start at 0.1, so its six values are checked
  // one by one as well as by their ends.
  const float lfo[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(panel().control_slots[15].choices[i], lfo[i]);
  // Save, Load and Keep are of type selector too, but a press on them sends a command; without
  // choices there is nothing for it to step through.
  for (int slot : {15, 16, 17}) EXPECT_EQ(panel().panel_slots[slot].choices, nullptr) << "file buttons";
}

TEST_F(LayoutTest, EngineTextsAndSources) {
  const Control& name = panel().panel_slots[kPanelNameField];
  // Compares addresses and not characters: the entry must point into the patch, so that a name
  // stored there is shown without setting the entry again. The two readouts are checked the same
  // way.
  EXPECT_EQ(name.text, patch().name);
  EXPECT_EQ(name.text_max, 24u);
  EXPECT_EQ(panel().panel_slots[kPanelLevelReadout].text, panel().level_readout);
  EXPECT_EQ(panel().panel_slots[kPanelTimeReadout].text, panel().time_readout);
  const Control& view = panel().panel_slots[kPanelWaveView];
  // The view must use the panel's own source record. A wrong or null pointer ends the test here,
  // before the fields are read through it.
  ASSERT_EQ(view.source, &panel().wave_view_source);
  EXPECT_EQ(view.source->lo, -1.0f);
  EXPECT_EQ(view.source->hi, 1.0f);
  // The view draws the engine's own table 33 in place, so the sample pointer and the count have to
  // come from the same table number.
  EXPECT_EQ(view.source->samples, engine().tbl_main[33]);
  EXPECT_EQ(view.source->count, engine().tbl_len[33]);
  EXPECT_EQ(core().link.line_colour, 0x555555u);
  EXPECT_EQ(core().link.back_colour, 0x888888u);
}

// After the layout, param_values must agree with what get_param reads back from the engine,
// otherwise a knob would show one value while the synth plays another.
TEST_F(LayoutTest, BoundEntriesTakeTheParameterValues) {
  char text[64];
  for (int i = 0; i < kParamCount; ++i) {
    // No entry is bound to these two, so the layout has no reason to fetch their values and
    // nothing is promised about them.
    if (i == 14 || i == 18) continue;
    EXPECT_EQ(core().param_values[i], get_param(engine(), i, text)) << i;
  }
}

TEST_F(LayoutTest, AddControlAppendsAtTheTail) {
  Control extra{};
  extra.index = 9;
  // A value the engine would not report for this parameter, so the last check passes only if
  // add_control really fetched the current one.
  core().param_values[9] = -5.0f;
  add_control(core(), extra);
  // The list has no tail pointer to ask here, so the end is found by walking. The new entry must
  // come last, because earlier entries win the hit test and an insertion would shift the order.
  Control* last = core().link.control_list;
  while (last->next != nullptr) last = last->next;
  EXPECT_EQ(last, &extra);
  // A new entry starts out marked, so that the next paint draws it.
  EXPECT_EQ(extra.dirty, 1);
  char text[64];
  EXPECT_EQ(core().param_values[9], get_param(engine(), 9, text));
}

TEST_F(LayoutTest, NameFieldFollowsTheCurrentProgram) {
  // Selects another program first, so the address the field got at layout time is no longer the
  // right one.
  ASSERT_TRUE(headless_panel_select(*hp, 5));
  // Returns the name field after pointing it at the current program's name. The address check
  // against bank[5] shows that it refers to the bank entry itself and not to a copy.
  Control* field = sync_name_field(core());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text, engine().bank[5].name);
}

}  // namespace
