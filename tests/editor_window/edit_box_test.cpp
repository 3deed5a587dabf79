// The Linux name edit box's keys, as tables of what a user types and what the box holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/edit_box.h"

namespace {

// One key press as edit_box_key takes it; c carries text only with EditKey::character and is 0 for
// the named keys.
struct Stroke {
  EditKey key;
  char c;
};

// The box is filled with start, takes the strokes in order, and must then hold text with its
// cursor at that offset; done tells whether some stroke ended the edit.
struct KeyCase {
  const char* start;
  std::vector<Stroke> strokes;
  const char* text;
  int32_t cursor;
  bool done;
};

Stroke ch(char c) { return {EditKey::character, c}; }
Stroke k(EditKey key) { return {key, 0}; }

TEST(EditBox, KeysEditTheTextAtTheCursor) {
  // The cursor starts behind the last letter, so typing s into "Pad" gives "Pads" and cursor 4.
  // The last two rows pin the limit of 23 characters: a full box refuses X at its end and Y at its
  // start, and a start of 26 letters is cut to 23.
  const KeyCase cases[] = {
      {"Pad", {ch('s')}, "Pads", 4, false},
      {"Pad", {k(EditKey::backspace), k(EditKey::backspace)}, "P", 1, false},
      {"Pad", {k(EditKey::home), k(EditKey::backspace), ch('i')}, "iPad", 1, false},
      {"Pad", {k(EditKey::left), k(EditKey::left), k(EditKey::del)}, "Pd", 1, false},
      {"Pad", {k(EditKey::right), k(EditKey::del), ch('!')}, "Pad!", 4, false},
      {"", {k(EditKey::left), k(EditKey::backspace), k(EditKey::del)}, "", 0, false},
      {"Pad", {ch('\t'), ch('\x7f'), ch('\x01'), ch(static_cast<char>(0xE9))}, "Pad", 3, false},
      {"Pad", {ch('X'), k(EditKey::enter)}, "PadX", 4, true},
      {"Pad", {ch('X'), k(EditKey::backspace), k(EditKey::backspace), k(EditKey::escape)}, "Pad", 3, true},
      {"ABCDEFGHIJKLMNOPQRSTUVW", {ch('X'), k(EditKey::home), ch('Y')}, "ABCDEFGHIJKLMNOPQRSTUVW", 0, false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}, "ABCDEFGHIJKLMNOPQRSTUVW", 23, false},
  };
  for (const KeyCase& c : cases) {
    EditBox box{};
    edit_box_show(box, 10, 20, 100, 16, c.start);
    bool done = false;
    // The call stands left of || so that strokes after the one that ends the edit still reach the
    // box.
    for (const Stroke& s : c.strokes) done = edit_box_key(box, s.key, s.c) || done;
    char out[64];
    edit_box_text(box, out, sizeof out);
    EXPECT_EQ(std::string(out), c.text) << "from \"" << c.start << "\"";
    EXPECT_EQ(box.cursor, c.cursor) << c.start;
    EXPECT_EQ(done, c.done) << c.start;
  }
}

TEST(EditBox, TextIsReadLikeGetWindowText) {
  EditBox box{};
  edit_box_show(box, 0, 0, 10, 10, "Brass");
  char out[4] = {'x', 'x', 'x', 'x'};
  // The size counts the terminating zero, so 4 bytes hold three letters.
  edit_box_text(box, out, 4);
  EXPECT_STREQ(out, "Bra");
  edit_box_text(box, out, 1);
  EXPECT_STREQ(out, "");
  edit_box_text(box, out, 0);  // no room at all: nothing written
  EXPECT_STREQ(out, "");
}

TEST(EditBox, HiddenBoxTakesNoClicksAndLiesOutOfSight) {
  EditBox box{};
  edit_box_show(box, 10, 20, 100, 16, "Pad");
  EXPECT_TRUE(edit_box_contains(box, 10, 20));
  // The right and bottom edges are exclusive: 10 + 100 makes 109 the last column inside, and 20 +
  // 16 makes 35 the last row.
  EXPECT_TRUE(edit_box_contains(box, 109, 35));
  EXPECT_FALSE(edit_box_contains(box, 110, 35));
  edit_box_hide(box, 664);
  EXPECT_FALSE(edit_box_contains(box, 664, 0));
  EXPECT_EQ(box.x, 664);
  EXPECT_EQ(box.w, 1);
}

}  // namespace
