// The name field's single-line edit box on Linux, drawn by the window itself.
//
// X11 has no native edit control a plug-in could borrow without a toolkit, so the window
// keeps this small record: the text (at most 23 characters, the patch name's room), a
// cursor, and where the box lies. Typing printable ASCII inserts at the cursor, Backspace
// and Delete remove, Left, Right, Home and End move; Enter ends the edit with the typed
// text, Escape ends it with the text the box opened with.
#pragma once

#include <cstdint>

inline constexpr int32_t kEditBoxMaxChars = 23;

struct EditBox {
  bool visible;
  int32_t x, y, w, h;               // scaled client pixels
  char text[kEditBoxMaxChars + 1];
  char opened_with[kEditBoxMaxChars + 1];
  int32_t len;
  int32_t cursor;                   // 0 … len
};

enum class EditKey : uint8_t { none, character, backspace, del, left, right, home, end, enter, escape };

// Shows the box on the rectangle with the first 23 characters of text, cursor at the end.
void edit_box_show(EditBox& box, int32_t x, int32_t y, int32_t w, int32_t h, const char* text);
// Out of sight at x = gui_width, y = 0, 1 × 1; the text stays readable.
void edit_box_hide(EditBox& box, int32_t gui_width);
// The text, at most capacity − 1 characters and a terminator (GetWindowTextA's rule).
void edit_box_text(const EditBox& box, char* out, int32_t capacity);
// One key; character is the typed byte for EditKey::character (others than printable ASCII
// are ignored). True when the key ends the edit.
bool edit_box_key(EditBox& box, EditKey key, char character);
// True when the point lies inside the visible box.
bool edit_box_contains(const EditBox& box, int32_t px, int32_t py);
