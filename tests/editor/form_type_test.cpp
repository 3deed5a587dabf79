// show_form_type on the laid-out panel: the Type selector's name and which Param knobs
// are live, for every type from 0 to 11.
#include <string>

#include "panel/panel_state.h"
#include "panel_fixture.h"

namespace {

// The value matches no live or grey colour in the tables below, so a knob that show_form_type
// leaves alone can still be told apart after the call.
constexpr uint32_t kSentinel = 0x123456;
constexpr uint32_t kGreyFace = 0xBBBBBB, kGreyInk = 0x333333;
// Live colours of Param.1 … Param.7 (control slots 2 … 8).
constexpr uint32_t kLiveFace[7] = {0x5555FF, 0x5555FF, 0x5555FF, 0xAAAA55, 0xFF5555, 0xFF5555, 0xFF5555};
constexpr uint32_t kLiveInk[7] = {0x080855, 0x080855, 0x080855, 0x084408, 0x550808, 0x550808, 0x550808};

struct Case {
  int type;
  const char* name;  // null: no name
  int live;          // live Param knobs; -1: colours unchanged
};

const Case kCases[] = {
    {0, nullptr, -1}, {1, "Sin", 2},     {2, "Rect", 7},    {3, "Rect2", 7},
    {4, "Sin-N", 3},  {5, "Sin-X", 2},   {6, nullptr, -1},  {7, nullptr, -1},
    {8, nullptr, -1}, {9, nullptr, -1},  {10, nullptr, -1}, {11, nullptr, -1},
};

using FormTypeTest = PanelTest;

TEST_F(FormTypeTest, NameAndLiveKnobsForEveryType) {
  for (const Case& k : kCases) {
    SCOPED_TRACE("type " + std::to_string(k.type));
    // Every case shares one panel, so the marks are laid again for each type; otherwise colours
    // left by the previous type could pass for newly written ones.
    for (int s = 2; s <= 8; ++s) {
      panel().control_slots[s].face = kSentinel;
      panel().control_slots[s].ink = kSentinel;
      panel().control_slots[s].dirty = 0;
    }
    show_form_type(panel(), k.type);
    const char* shown = panel().control_slots[kSlotFormType].text;
    if (k.name == nullptr) {
      EXPECT_EQ(shown, nullptr);
    } else {
      ASSERT_NE(shown, nullptr);
      EXPECT_STREQ(shown, k.name);
    }
    for (int s = 2; s <= 8; ++s) {
      const Control& c = panel().control_slots[s];
      // Slot 2 is Param.1. Type 4 has live = 3, so slots 2 to 4 must show their live colours and
      // slots 5 to 8 the grey pair.
      const int knob_no = s - 2;
      // A type without a name must leave the knobs wholly alone: the sentinel is still there and
      // no redraw was asked for.
      if (k.live < 0) {
        EXPECT_EQ(c.face, kSentinel) << "Param." << knob_no + 1;
        EXPECT_EQ(c.dirty, 0);
      } else if (knob_no < k.live) {
        EXPECT_EQ(c.face, kLiveFace[knob_no]) << "Param." << knob_no + 1;
        EXPECT_EQ(c.ink, kLiveInk[knob_no]);
        EXPECT_EQ(c.dirty, 1);
      } else {
        EXPECT_EQ(c.face, kGreyFace) << "Param." << knob_no + 1;
        EXPECT_EQ(c.ink, kGreyInk);
        EXPECT_EQ(c.dirty, 1);
      }
    }
  }
}

}  // namespace
