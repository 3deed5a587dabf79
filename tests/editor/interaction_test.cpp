// Mouse sequences on the laid-out panel over the real synth, checked through the parameter
// values and the patch: drags, jumps, selector steps, commands, drops and the name edit.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "editor/interaction.h"
#include "panel/panel_state.h"
#include "synth/exclusion.h"
#include "synth/plugin_core.h"
#include "synth/synth_api.h"
#include "panel_fixture.h"
#include "synth/command.h"

namespace {

// The native edit box as the window layer would give it, and an invalidation counter.
struct FakeWindow {
  bool shown = false;
  int32_t x = 0, y = 0, w = 0, h = 0;
  std::string shown_text;
  std::string typed;
  int hides = 0;
  int invalidates = 0;
};

FakeWindow* fake(void* ctx) { return static_cast<FakeWindow*>(ctx); }

// The ops keep the address of f as their context, so f must outlive every use of them. The lambdas
// capture nothing and reach their state through ctx alone.
EditorWindowOps fake_ops(FakeWindow& f) {
  EditorWindowOps ops{};
  ops.ctx = &f;
  ops.invalidate = [](void* ctx) { fake(ctx)->invalidates++; };
  ops.edit_show = [](void* ctx, int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
    FakeWindow& f = *fake(ctx);
    f.shown = true, f.x = x, f.y = y, f.w = w, f.h = h, f.shown_text = text;
    // The box starts out holding the text it was opened with, so a test that types nothing stores
    // that same text back.
    f.typed = text;
  };
  ops.edit_hide = [](void* ctx) { fake(ctx)->shown = false, fake(ctx)->hides++; };
  // GetWindowTextA: at most capacity − 1 characters and a terminator.
  ops.edit_text = [](void* ctx, char* out, int32_t capacity) {
    const std::string& t = fake(ctx)->typed;
    // Needs a capacity of at least 1. The text is cut to leave room for the terminator written
    // below.
    const size_t n = std::min(t.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, t.data(), n);
    out[n] = 0;
  };
  return ops;
}

// Kept at file scope because the command callback gets no test context. SetUp empties it so that
// no test sees another's commands.
std::vector<std::pair<int32_t, int32_t>> g_commands;
void record_command(PluginCore*, int32_t code, int32_t message) { g_commands.emplace_back(code, message); }

class InteractionTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // Has to follow the base SetUp, which creates hp. The ops point at this fixture's window
    // member, which is still alive when TearDown closes the panel.
    hp->ed.window = fake_ops(window);
    g_commands.clear();
  }

  bool press(int32_t x, int32_t y, MouseButton b = MouseButton::left) {
    return handle_mouse(hp->ed, MouseEvent{MouseKind::press, b, x, y, false, nullptr});
  }
  void move(int32_t x, int32_t y, bool shift = false) {
    handle_mouse(hp->ed, MouseEvent{MouseKind::move, MouseButton::left, x, y, shift, nullptr});
  }
  void release(int32_t x, int32_t y, MouseButton b = MouseButton::left) {
    handle_mouse(hp->ed, MouseEvent{MouseKind::release, b, x, y, false, nullptr});
  }
  float value(int index) { return core().param_values[index]; }
  // Goes through apply_value, so the patch follows the parameter. Writing param_values directly
  // leaves the patch at its old value, which the caption test relies on.
  void set(int slot, float v) { apply_value(hp->ed, panel().control_slots[slot], v); }
  // strnlen bounds the read to the array, since a name may fill it without a terminator.
  std::string name() { return std::string(patch().name, strnlen(patch().name, sizeof patch().name)); }

  FakeWindow window;
};

constexpr int32_t kKnobX = 92, kKnobY = 52;     // centre of the Window knob (parameter 1)
constexpr int32_t kTypeX = 32, kTypeY = 52;     // the Type selector (parameter 0)
constexpr int32_t kNameX = 500, kNameY = 318;   // the name field
constexpr int32_t kNowhereX = 1, kNowhereY = 1; // no entry covers the top-left corner

TEST_F(InteractionTest, HitTestIncludesBothEdgesAndTakesTheEarlierEntry) {
  struct Case { int32_t x, y; const Control* hit; };
  const Case cases[] = {
      {240, 216, &panel().panel_slots[5]},   // "Envelope" and "Amp." share x = 240
      {241, 216, &panel().panel_slots[6]},
      {540, 22, &panel().panel_slots[0]},    // right and bottom edges belong to the entry
      {4, 2, &panel().panel_slots[0]},
      {541, 22, nullptr},
      {kNowhereX, kNowhereY, nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(hit_test(core(), k.x, k.y), k.hit) << k.x << "," << k.y;
}

// A pixel is worth 0.005, or 0.001 with shift: 40 pixels give 0.2 or 0.04. The step {-20, -20}
// settles the tie rule, as the vertical reading would give +0.1 instead of -0.1.
TEST_F(InteractionTest, KnobDragFollowsTheDominantAxis) {
  set(1, 0.3f);
  press(kKnobX, kKnobY);
  EXPECT_FLOAT_EQ(value(1), 0.3f) << "a press alone turns nothing";
  struct Step { int32_t dx, dy; bool shift; float change; };
  // dy counts upward; a tie takes the horizontal movement.
  const Step steps[] = {
      {40, 0, false, 0.2f},  {10, -30, false, 0.15f}, {-40, 10, false, -0.2f},
      {20, -20, false, 0.1f}, {-20, -20, false, -0.1f}, {40, 0, true, 0.04f},
      {0, 50, true, -0.05f},
  };
  int32_t x = kKnobX, y = kKnobY;
  float expect = 0.3f;
  for (const Step& s : steps) {
    // The pointer position accumulates, so each move is measured from the previous one. The
    // running value stays between 0.3 and 0.65, clear of both end stops.
    x += s.dx, y += s.dy;
    move(x, y, s.shift);
    expect += s.change;
    EXPECT_NEAR(value(1), expect, 1e-6) << s.dx << "," << s.dy;
  }
  // The cast truncates: the steps end at 0.44, and 0.44 * 100.9 = 44.4 gives 44. Full scale gives
  // 100.
  EXPECT_EQ(patch().anti, static_cast<int8_t>(value(1) * 100.9f));
  release(x, y);
  // Were the drag still active, these 100 pixels would add 0.5.
  move(x + 100, y);
  EXPECT_NEAR(value(1), expect, 1e-6) << "no drag after the release";
}

// Both moves overshoot: 0.9 + 100 * 0.005 = 1.4 is held at 1, and the 500 pixels back would take
// 2.5 off, so the value stops at 0.
TEST_F(InteractionTest, KnobStopsAtItsEnds) {
  set(1, 0.9f);
  press(kKnobX, kKnobY);
  move(kKnobX + 100, kKnobY);
  EXPECT_EQ(value(1), 1.0f);
  move(kKnobX - 400, kKnobY);
  EXPECT_EQ(value(1), 0.0f);
  EXPECT_EQ(patch().anti, 0);
}

TEST_F(InteractionTest, SliderPressJumpsTheThumbCentreToThePointer) {
  // Level A slider: 64, 228, 32 × 136, thumb 16.
  struct Case { int32_t y; float v; int8_t level; };
  // The thumb centre travels from 228 + 8 = 236 down to 364 - 8 = 356, so the value is (356 - y) /
  // 120: y = 296 gives 0.5. Presses at 230 and 363 lie inside the slider but beyond that travel,
  // and clamp.
  for (const Case& k : {Case{236, 1.0f, 100}, Case{356, 0.0f, 0}, Case{296, 0.5f, 50}, Case{230, 1.0f, 100},
                        Case{363, 0.0f, 0}}) {
    press(80, k.y);
    release(80, k.y);
    EXPECT_FLOAT_EQ(value(25), k.v) << k.y;
    EXPECT_EQ(engine().patch->env[0].lx[2], k.level) << k.y;
  }
  // The press puts the value at 0.5. Moving up 30 of the 120 pixels of travel adds 0.25.
  press(80, 296);
  move(80, 266);
  EXPECT_FLOAT_EQ(value(25), 0.75f) << "drag moves relatively";
}

// The five types sit at 0.1 to 0.5. Left steps forward and right steps back, each wrapping at its
// end. A value between choices, such as 0.25, has no neighbour to step to: left goes to the first
// choice and right to the last.
TEST_F(InteractionTest, SelectorStepsAndWrapsBothWays) {
  struct Case { float start; MouseButton button; float next; int type; };
  const Case cases[] = {
      {0.5f, MouseButton::left, 0.1f, 1},  {0.1f, MouseButton::right, 0.5f, 5},
      {0.2f, MouseButton::left, 0.3f, 3},  {0.3f, MouseButton::right, 0.2f, 2},
      {0.25f, MouseButton::left, 0.1f, 1}, {0.25f, MouseButton::right, 0.5f, 5},
  };
  for (const Case& k : cases) {
    set(0, k.start);
    press(kTypeX, kTypeY, k.button);
    release(kTypeX, kTypeY, k.button);
    EXPECT_EQ(value(0), k.next) << k.start;
    EXPECT_EQ(patch().form.type, k.type) << k.start;
  }
}

// The second press of a double click arrives as its own event kind. It must go unhandled, or the
// selector would move on to 0.3.
TEST_F(InteractionTest, DoubleClickAdvancesOnce) {
  set(0, 0.1f);
  press(kTypeX, kTypeY);
  release(kTypeX, kTypeY);
  EXPECT_FALSE(handle_mouse(hp->ed, MouseEvent{MouseKind::double_click, MouseButton::left, kTypeX, kTypeY, false, nullptr}));
  release(kTypeX, kTypeY);
  EXPECT_EQ(value(0), 0.2f);
  EXPECT_EQ(patch().form.type, 2);
}

TEST_F(InteractionTest, ValueChangesMarkEveryBoundEntry) {
  // Clears the marks already present, so that a set mark can only come from the drag below.
  for (Control* c = core().link.control_list; c != nullptr; c = c->next) c->dirty = 0;
  core().link.gui_window = &window;   // any handle: the window is open
  press(kKnobX, kKnobY);
  move(kKnobX + 10, kKnobY);
  EXPECT_EQ(panel().control_slots[1].dirty, 1);
  EXPECT_EQ(panel().control_slots[2].dirty, 0);
  EXPECT_GE(window.invalidates, 1);
  core().link.gui_window = nullptr;
}

// Unlike the slider, a fader ignores the press position, and its value grows downward. The control
// is a local linked in at the head of the list, with index -1 so that it is bound to no parameter
// and its own value is checked.
TEST_F(InteractionTest, FaderPressChangesNothingUntilTheMove) {
  Control f{};
  f.type = fader;
  f.x = 0, f.y = 0, f.w = 20, f.h = 100;
  f.index = -1;
  f.value = 0.3f;
  f.next = core().link.control_list;
  core().link.control_list = &f;
  press(10, 50);
  EXPECT_EQ(f.value, 0.3f);
  move(10, 60);
  EXPECT_FLOAT_EQ(f.value, 0.625f);   // (60 − 10 − 0) / (100 − 20)
  // (200 - 10) / 80 is well above 1, so the value clamps.
  move(10, 200);
  EXPECT_EQ(f.value, 1.0f);
  release(10, 200);
  // Unlinks the local control before it goes out of scope, or the list would keep a dangling
  // pointer into TearDown.
  core().link.control_list = f.next;
}

TEST_F(InteractionTest, PressOutsideStoresTheNameEditAndLeavesNoFocus) {
  const std::string before = name();
  press(kNameX, kNameY);
  ASSERT_TRUE(window.shown);
  EXPECT_EQ(window.shown_text, before);
  EXPECT_EQ(window.x, 424);
  EXPECT_EQ(window.y, 308);
  EXPECT_EQ(window.w, 236);
  EXPECT_EQ(window.h, 20);
  window.typed = "Night Strings";
  // Read after the field has opened, so the difference counts only the redraw caused by storing
  // the name.
  const int32_t redraws = core().link.redraw_all;
  press(kNowhereX, kNowhereY);
  EXPECT_EQ(name(), "Night Strings");
  EXPECT_EQ(hp->ed.focus, nullptr);
  EXPECT_EQ(hp->ed.drag, nullptr);
  EXPECT_FALSE(window.shown);
  EXPECT_EQ(core().link.redraw_all, redraws + 1);
}

TEST_F(InteractionTest, EditedNameKeepsAtMost23Characters) {
  press(kNameX, kNameY);
  window.typed = std::string(40, 'x');
  press(kNowhereX, kNowhereY);
  EXPECT_EQ(name(), std::string(23, 'x'));
  EXPECT_EQ(patch().name[23], 0);
}

// The reopened box shows "Reed", which proves the order: the typed text is stored first, then the
// field opens on the new name.
TEST_F(InteractionTest, PressOnTheOpenFieldStoresAndReopens) {
  press(kNameX, kNameY);
  window.typed = "Reed";
  press(kNameX, kNameY);
  EXPECT_EQ(name(), "Reed");
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.shown_text, "Reed");
}

TEST_F(InteractionTest, UnterminatedNameOpensAsATerminatedCopy) {
  // Fills every byte, leaving no terminator for the editor to find.
  std::memset(patch().name, 'Q', sizeof patch().name);
  press(kNameX, kNameY);
  EXPECT_EQ(window.shown_text, std::string(23, 'Q'));
}

TEST_F(InteractionTest, ClosedWindowNeverStoresTheNextEditBox) {
  const std::string before = name();
  press(kNameX, kNameY);
  // Closing drops the focus without storing. If the focus survived, the next press would read the
  // new, empty box and wipe the name.
  editor_window_closed(hp->ed);
  window.typed.clear();   // the next window's new, empty edit box
  press(kNowhereX, kNowhereY);
  EXPECT_EQ(name(), before);
  EXPECT_EQ(hp->ed.focus, nullptr);
}

TEST_F(InteractionTest, CaptionPressThenNextPressReappliesItsParameter) {
  set(0, 0.3f);
  press(32, 92);   // the "Type" caption under the selector
  EXPECT_EQ(hp->ed.focus, &panel().label_slots[0]);
  EXPECT_EQ(patch().form.type, 3);
  core().param_values[0] = 0.2f;   // a value the engine has not been given yet
  // Leaving the caption applies parameter 0 again, which carries the 0.2 written behind the
  // engine's back into the patch as type 2.
  press(kNowhereX, kNowhereY);
  EXPECT_EQ(patch().form.type, 2);
  EXPECT_EQ(hp->ed.focus, nullptr);
}

TEST_F(InteractionTest, CommandEntriesSendTheirCodeOnPressAndRelease) {
  // Replaces the real command handler, so Save and Load are only recorded.
  core().command = &record_command;
  press(632, 340);                       // Save
  release(632, 340);
  press(632, 362, MouseButton::right);   // Load
  release(632, 362, MouseButton::right);
  press(270, 216);                       // envelope selector "Amp."
  release(270, 216);
  const std::vector<std::pair<int32_t, int32_t>> expect = {
      {CMD_SAVE, MSG_LBUTTONDOWN}, {CMD_SAVE, MSG_LBUTTONUP},
      {CMD_LOAD, MSG_RBUTTONDOWN}, {CMD_LOAD, MSG_RBUTTONUP},
      {CMD_ENV_AMP, MSG_LBUTTONDOWN}, {CMD_ENV_AMP, MSG_LBUTTONUP}};
  EXPECT_EQ(g_commands, expect);
  EXPECT_EQ(panel().panel_slots[15].value, 0.0f) << "the file buttons have no choices";
  EXPECT_EQ(panel().panel_slots[16].value, 0.0f);
}

TEST_F(InteractionTest, DropsReachOnlyCommandEntries) {
  core().command = &record_command;
  const std::string long_path(400, 'p');
  handle_mouse(hp->ed, MouseEvent{MouseKind::drop, MouseButton::left, kKnobX, kKnobY, false, "/tmp/a.bin"});
  EXPECT_TRUE(g_commands.empty());
  // A path longer than the 260-byte buffer is refused rather than cut into another path.
  handle_mouse(hp->ed, MouseEvent{MouseKind::drop, MouseButton::left, 330, 216, false, long_path.c_str()});
  EXPECT_TRUE(g_commands.empty());
  EXPECT_STREQ(core().link.drop_path, "");
  // 259 characters and the terminator fill the 260-byte buffer exactly.
  const std::string longest(259, 'q');
  handle_mouse(hp->ed, MouseEvent{MouseKind::drop, MouseButton::left, 330, 216, false, longest.c_str()});
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(CMD_ENV_PITCH, MSG_DROPFILES));
  EXPECT_EQ(core().link.drop_path, longest);
  // A drop without a path still sends its command, but must clear the path left by the previous
  // drop.
  handle_mouse(hp->ed, MouseEvent{MouseKind::drop, MouseButton::left, 632, 340, false, nullptr});
  EXPECT_EQ(g_commands.back(), std::make_pair(CMD_SAVE, MSG_DROPFILES));
  EXPECT_STREQ(core().link.drop_path, "");
}

TEST_F(InteractionTest, NothingIsAppliedBeforeThePluginIsReady) {
  set(0, 0.3f);
  // With the plug-in ready, this press would step the type from 3 to 4.
  hp->ed.ready = [](const void*) { return false; };
  press(kTypeX, kTypeY);
  EXPECT_EQ(patch().form.type, 3);
}

TEST_F(InteractionTest, ValuesAreAppliedInsideTheExclusion) {
  Exclusion ex;
  core().exclusion = &ex;
  set(1, 0.3f);
  press(kKnobX, kKnobY);
  move(kKnobX + 40, kKnobY);
  release(kKnobX + 40, kKnobY);
  EXPECT_FLOAT_EQ(value(1), 0.5f);
  EXPECT_FALSE(ex.editing.load());
  // ex is a local, so the core must let go of it before the test returns and TearDown runs.
  core().exclusion = nullptr;
}

TEST_F(InteractionTest, DragsNeverOverlapRendering) {
  Exclusion ex;
  core().exclusion = &ex;
  set(1, 0.5f);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float left[256], right[256];
    float* outs[2] = {left, right};
    while (!stop.load()) {
      enter_render(ex);
      core_render(core(), nullptr, outs, 256);
      leave_render(ex);
    }
  });
  press(kKnobX, kKnobY);
  // Offsets run from 5 to 95 pixels and return to 0 at every twentieth step, the last included.
  // The peak, 0.5 + 95 * 0.005 = 0.975, stays below the end stop, where a clamped step would lose
  // movement and spoil the return to 0.5.
  for (int i = 1; i <= 60; ++i) move(kKnobX + (i % 20) * 5, kKnobY);
  release(kKnobX, kKnobY);
  stop.store(true);
  // The audio thread uses ex and the core, so it must have ended before the patch is read and the
  // exclusion is detached.
  audio.join();
  // Back where the drag started: every step arrived, in order.
  EXPECT_NEAR(value(1), 0.5f, 1e-5);
  EXPECT_EQ(patch().anti, 50);
  EXPECT_FALSE(ex.editing.load());
  core().exclusion = nullptr;
}

}  // namespace
