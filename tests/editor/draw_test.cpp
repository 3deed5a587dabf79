// What each control type draws, checked on the recording back end: geometry, colours and
// text for the cases where a slip shows (arc ends, thresholds, missing texts and samples).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "editor/draw_control.h"
#include "editor/draw_shapes.h"
#include "editor/editor_state.h"
#include "editor/paint.h"
#include "panel/panel_state.h"
#include "synth/plugin_core.h"
#include "panel_fixture.h"
#include "synth/param_map.h"
#include "platform/draw/recording_surface.h"

namespace {

constexpr uint32_t kLine = 0x555555;

class DrawTest : public ::testing::Test {
 protected:
  DrawTest() : surface(664, 410) {
    core.link.line_colour = kLine;
    core.link.back_colour = 0x888888;
    core.id.gui_scale = 1.0f;
    core.id.gui_width = 664;
    core.id.gui_height = 410;
  }

  void draw(const Control& c) {
    // The null third member means that no control has the focus; the focus test builds its own
    // Painter to pass one.
    Painter p{surface, core, nullptr};
    draw_control(p, c);
  }

  int count(DrawOpKind kind) const {
    int n = 0;
    for (const DrawOp& op : surface.ops) n += op.kind == kind;
    return n;
  }

  static Control make(uint8_t type, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Value initialisation leaves value at 0 and text and source null, so a test sets just the
    // fields its case depends on.
    Control c{};
    c.type = type;
    c.font_height = 16;
    c.x = x, c.y = y, c.w = w, c.h = h;
    c.face = 0x5555FF;
    c.ink = 0x080855;
    c.index = -1;
    return c;
  }

  PluginCore core{};
  RecordingSurface surface;
};

// The value arcs of a knob: arcs drawn with the knob's pen width in its ink.
std::vector<DrawOp> value_arcs(const std::vector<DrawOp>& ops, uint32_t ink) {
  // The track has the same pen width as the value arc, so the ink colour is what tells them apart;
  // the width test drops one-pixel outlines.
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops)
    if (op.kind == DrawOpKind::arc && op.pen_width > 1 && op.pen_colour == ink) out.push_back(op);
  return out;
}

TEST_F(DrawTest, KnobAtZeroDrawsNoValueArc) {
  Control c = make(knob, 64, 24, 56, 56);
  c.value = 0.0f;
  draw(c);
  EXPECT_TRUE(value_arcs(surface.ops, c.ink).empty());
  // The track is still there: width int(0.12 × 56) = 6, from about −39° to 225°.
  ASSERT_GE(count(DrawOpKind::arc), 1);
  const DrawOp& track = surface.ops[0];
  ASSERT_EQ(track.kind, DrawOpKind::arc);
  EXPECT_EQ(track.pen_width, 6);
  EXPECT_EQ(track.pen_colour, 0x555555u);
  // The first four numbers are the arc's box, 4 pixels inside the control's 64 to 120 by 24 to 80.
  // The last four are points on the start and end rays; as in GDI, just their direction from the
  // centre counts, so they may lie outside the box.
  const int32_t expect[8] = {68, 28, 116, 76, 131, 84, 52, 91};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(track.p[i], expect[i]) << i;
}

TEST_F(DrawTest, KnobAtOneArcsFromMinus45To225) {
  Control c = make(knob, 64, 24, 56, 56);
  c.value = 1.0f;
  draw(c);
  const auto arcs = value_arcs(surface.ops, c.ink);
  ASSERT_EQ(arcs.size(), 1u);
  // Centre (92, 52); −45° at distance 56 is (131.6, 91.6), the end point 225° (52.4, 91.6).
  const int32_t expect[8] = {68, 28, 116, 76, 131, 91, 52, 91};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(arcs[0].p[i], expect[i]) << i;
  // The pointer goes the same way, in the face lightened by 1.3.
  const DrawOp& pointer_end = surface.ops.back();
  ASSERT_EQ(pointer_end.kind, DrawOpKind::line_to);
  EXPECT_EQ(pointer_end.pen_colour, shade(c.face, 1.3));
  // Screen y grows downward, so −45° points right and down, and both coordinates exceed those of
  // the centre (92, 52).
  EXPECT_GT(pointer_end.p[0], 92);
  EXPECT_GT(pointer_end.p[1], 52);
}

TEST_F(DrawTest, ToggleAtHalfShowsOn) {
  for (uint8_t type : {toggle_box, toggle_circle}) {
    surface.ops.clear();
    Control c = make(type, 10, 10, 40, 20);
    c.value = 0.5f;
    draw(c);
    ASSERT_EQ(count(DrawOpKind::text_out), 1);
    const DrawOp& text = surface.ops.back();
    EXPECT_EQ(text.text, "ON");
    EXPECT_EQ(text.text_colour, c.face);
    // The body comes first and the text last. An "on" toggle writes in the face colour on an
    // ink-coloured body, and an "off" one writes in ink.
    const DrawOp& body = surface.ops.front();
    EXPECT_EQ(body.kind, type == toggle_box ? DrawOpKind::rectangle : DrawOpKind::ellipse);
    EXPECT_EQ(body.brush_colour, type == toggle_box ? shade(c.ink, 1.1) : c.ink);
  }
  surface.ops.clear();
  Control off = make(toggle_box, 10, 10, 40, 20);
  draw(off);
  EXPECT_EQ(surface.ops.back().text, "OFF");
  EXPECT_EQ(surface.ops.back().text_colour, off.ink);
}

TEST_F(DrawTest, FontHeightZeroDrawsNoTextOnSelectorsAndKnobs) {
  for (uint8_t type : {selector, knob, toggle_box, toggle_circle}) {
    surface.ops.clear();
    Control c = make(type, 0, 0, 56, 56);
    c.font_height = 0;
    c.text = "Rect";
    draw(c);
    EXPECT_EQ(count(DrawOpKind::text_out), 0) << int(type);
  }
  // These two types still issue their text at height 0. Moving the zero check into a text routine
  // shared by all types would satisfy the loop above and break this one.
  for (uint8_t type : {label, text_field}) {
    surface.ops.clear();
    Control c = make(type, 0, 0, 56, 20);
    c.font_height = 0;
    c.text = "Rect";
    c.text_max = 8;
    draw(c);
    EXPECT_EQ(count(DrawOpKind::text_out), 1) << int(type);
  }
}

TEST_F(DrawTest, LabelWithoutTextOrParameterDrawsOnlyItsBox) {
  Control c = make(label, 4, 82, 56, 20);
  c.index = 0;
  draw(c);
  ASSERT_EQ(surface.ops.size(), 1u);
  EXPECT_EQ(surface.ops[0].kind, DrawOpKind::rectangle);
  // Rectangles are recorded as edges, not sizes: 4 + 56 = 60 and 82 + 20 = 102.
  const int32_t box[4] = {4, 82, 60, 102};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(surface.ops[0].p[i], box[i]);
  EXPECT_EQ(surface.ops[0].pen_colour, kLine);
  EXPECT_EQ(surface.ops[0].brush_colour, c.face);
}

TEST_F(DrawTest, TextIsCentredWithTruncatingHalves) {
  Control c = make(label, 4, 82, 57, 21);
  c.text = "Type";
  draw(c);
  // Recording metrics: 4 characters × 8 = 32 wide, 16 high.
  const DrawOp& t = surface.ops.back();
  // The spare 25 columns and 5 rows halve to 12 and 2, which puts the text at (16, 84); rounding
  // up would give (17, 85).
  EXPECT_EQ(t.p[0], 4 + (57 - 32) / 2);
  EXPECT_EQ(t.p[1], 82 + (21 - 16) / 2);
  EXPECT_EQ(t.font.height, 16);
  EXPECT_EQ(t.font.weight, 400);
}

TEST_F(DrawTest, GraphWithoutSamplesDrawsOnlyItsBox) {
  // A null sample pointer, a valid pointer with a count of 0 and a null source are separate cases,
  // so checking the pointer alone is not enough: the step between points depends on dividing by
  // the count.
  GraphSource empty{-1.0f, 1.0f, nullptr, 0};
  float one = 0.5f;
  GraphSource none{-1.0f, 1.0f, &one, 0};
  for (GraphSource* src : {static_cast<GraphSource*>(nullptr), &empty, &none}) {
    surface.ops.clear();
    Control c = make(graph, 484, 330, 116, 78);
    c.source = src;
    draw(c);
    ASSERT_EQ(surface.ops.size(), 1u);
    EXPECT_EQ(surface.ops[0].kind, DrawOpKind::rectangle);
  }
}

TEST_F(DrawTest, GraphStopsOneStepShortOfTheRightEdge) {
  const float samples[4] = {-1.0f, 0.0f, 1.0f, 0.5f};
  GraphSource src{-1.0f, 1.0f, samples, 4};
  Control c = make(graph, 10, 20, 40, 30);
  c.source = &src;
  draw(c);
  std::vector<std::pair<int, int>> points;
  for (const DrawOp& op : surface.ops)
    if (op.kind == DrawOpKind::move_to || op.kind == DrawOpKind::line_to) points.emplace_back(op.p[0], op.p[1]);
  // The step is 40 / 4 = 10, so the last point is at x = 40 and the edge at 50 is not reached.
  // Values map from −1 at the bottom (50) to 1 at the top (20): 0 gives 35, and 0.5 gives 27.5,
  // cut to 27.
  const std::vector<std::pair<int, int>> expect = {{10, 50}, {20, 35}, {30, 20}, {40, 27}};
  EXPECT_EQ(points, expect);
}

TEST_F(DrawTest, BevelBoxShadowThenHighlight) {
  Painter p{surface, core, nullptr};
  draw_bevel_box(p, 10, 20, 50, 40, 0x5555FF);
  ASSERT_EQ(surface.ops.size(), 7u);
  EXPECT_EQ(surface.ops[0].brush_colour, 0x5D5DFFu);  // 0x55 × 1.1 = 93, 0xFF capped
  // The first three points run along the bottom and up the right side in the face × 0.8; the other
  // three run up the left side and along the top in the face × 1.3. The highlight starts at row
  // 37, one above the shadow, so the corner pixel (11, 38) keeps the shadow colour.
  const int32_t path[6][2] = {{11, 38}, {48, 38}, {48, 20}, {11, 37}, {11, 20}, {48, 20}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(surface.ops[i + 1].p[0], path[i][0]) << i;
    EXPECT_EQ(surface.ops[i + 1].p[1], path[i][1]) << i;
    EXPECT_EQ(surface.ops[i + 1].pen_colour, i < 3 ? 0x4444CCu : 0x6E6EFFu) << i;
  }
}

TEST_F(DrawTest, FaderNumbersStackAboveTheHandle) {
  Control c = make(fader, 0, 0, 20, 100);
  c.value = 1.0f;
  draw(c);
  // u = (100 − 20) / 8 = 10, handle top 80, n = 8: numbers 8 … 1 at y = 71 − 10 (k − 1),
  // only where y > 0.
  std::vector<std::string> numbers;
  // Joining text and row lets one comparison check the digits, their positions and the drawing
  // order. The 8 lands at 71 − 70 = 1, the smallest row that y > 0 admits.
  for (const DrawOp& op : surface.ops)
    if (op.kind == DrawOpKind::text_out) numbers.push_back(op.text + "@" + std::to_string(op.p[1]));
  const std::vector<std::string> expect = {"8@1", "7@11", "6@21", "5@31", "4@41", "3@51", "2@61", "1@71"};
  EXPECT_EQ(numbers, expect);
}

TEST_F(DrawTest, OutOfRangeValuesDrawAsTheNearestEnd) {
  // Converting a float that does not fit, or NaN, to an integer is undefined in C++, so the value
  // has to be limited before coordinates are computed from it. Clamping with ordinary comparisons
  // needs care, as each ordered comparison with NaN is false.
  for (float v : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    surface.ops.clear();
    Control c = make(vslider, 64, 228, 32, 136);
    c.value = v;
    draw(c);
    const DrawOp& thumb = surface.ops[1];
    // NaN > 0 is false, so NaN is expected at the low end together with −1e30. That end is 120
    // rows down in a control 136 high, which leaves 16 rows below the thumb's top.
    EXPECT_EQ(thumb.p[1], v > 0 ? 228 : 228 + 120) << v;
  }
}

TEST_F(DrawTest, UnterminatedTextFieldDrawsAtMostItsCapacity) {
  char name[24];
  // All 24 bytes are filled and no terminator is left, so an unbounded string read would run past
  // the array. The capacity includes the terminator's place, hence 23 characters.
  std::memset(name, 'N', sizeof name);
  Control c = make(text_field, 424, 308, 236, 20);
  c.text = name;
  c.text_max = 24;
  draw(c);
  EXPECT_EQ(surface.ops.back().text, std::string(23, 'N'));
}

TEST_F(DrawTest, FocusedTextFieldIsDrawnAsEditing) {
  Control c = make(text_field, 424, 308, 236, 20);
  Painter p{surface, core, &c};
  draw_control(p, c);
  EXPECT_EQ(surface.ops[0].pen_colour, 0xFF9999u);
  EXPECT_EQ(surface.ops[0].brush_colour, 0xCCCCCCu);
}

TEST_F(DrawTest, UnknownTypesDrawNothing) {
  // Type 0 is what a zero-initialised Control holds, so a cleared entry must draw nothing.
  for (uint8_t type : {uint8_t{0}, uint8_t{12}, uint8_t{200}}) {
    draw(make(type, 0, 0, 10, 10));
  }
  EXPECT_TRUE(surface.ops.empty());
}

using PaintTest = PanelTest;

TEST_F(PaintTest, FullRedrawRefreshesParameterValuesFirst) {
  RecordingSurface surface(664, 410);
  // A stale value is planted in each cached parameter; the comparison after the paint passes when
  // paint has read them again from the engine.
  for (int i = 0; i < kParamCount; ++i) core().param_values[i] = 0.987f;
  core().link.redraw_all = 1;
  paint(hp->ed, surface);
  char text[64];
  for (int i = 0; i < kParamCount; ++i) EXPECT_EQ(core().param_values[i], get_param(engine(), i, text)) << i;
  EXPECT_EQ(core().link.redraw_all, 0);
  ASSERT_FALSE(surface.ops.empty());
  const DrawOp& back = surface.ops.front();
  EXPECT_EQ(back.kind, DrawOpKind::rectangle);
  EXPECT_EQ(back.p[2], 664);
  EXPECT_EQ(back.p[3], 410);
  EXPECT_EQ(back.brush_colour, 0x888888u);
  EXPECT_EQ(surface.ops.back().kind, DrawOpKind::present);
}

TEST_F(PaintTest, IncrementalPaintRedrawsOnlyDirtyEntries) {
  RecordingSurface surface(664, 410);
  core().link.redraw_all = 1;
  paint(hp->ed, surface);
  // The full paint has used up redraw_all. Clearing each dirty flag by hand then makes the entry
  // marked below the one reason to draw.
  for (Control* c = core().link.control_list; c != nullptr; c = c->next) c->dirty = 0;
  Control& gain = panel().control_slots[39];
  gain.dirty = 1;
  surface.ops.clear();
  paint(hp->ed, surface);
  EXPECT_EQ(gain.dirty, 0);
  ASSERT_GE(surface.ops.size(), 3u);
  // The entry's area is cleared in the background colour, then the knob is drawn in it.
  const DrawOp& clear = surface.ops[0];
  EXPECT_EQ(clear.kind, DrawOpKind::rectangle);
  EXPECT_EQ(clear.pen_colour, 0x888888u);
  EXPECT_EQ(clear.brush_colour, 0x888888u);
  const int32_t area[4] = {424, 330, 480, 386};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(clear.p[i], area[i]);
  // The comparison uses p[0] alone because an arc's later numbers are ray points, which may lie
  // outside the control. The present operation belongs to the whole window and is skipped.
  for (const DrawOp& op : surface.ops) {
    if (op.kind == DrawOpKind::present) continue;
    EXPECT_GE(op.p[0], 424);
    EXPECT_LE(op.p[0], 480);
  }
  // The previous paint cleared the flag it served, so this one has nothing left to draw.
  surface.ops.clear();
  paint(hp->ed, surface);
  EXPECT_EQ(surface.ops.size(), 1u) << "nothing dirty: only the copy to the window";
}

TEST_F(PaintTest, NameFieldShowsTheCurrentProgram) {
  RecordingSurface surface(664, 410);
  ASSERT_TRUE(headless_panel_select(*hp, 7));
  paint(hp->ed, surface);
  char expect[24];
  // The expected text goes through the same kind of 24-byte limit as the name field, so a long
  // name is compared in its shortened form.
  patch_name_copy(engine().bank[7], expect, sizeof expect);
  bool found = false;
  for (const DrawOp& op : surface.ops) found |= op.kind == DrawOpKind::text_out && op.text == expect;
  EXPECT_TRUE(found) << expect;
}

}  // namespace
