/*
 * Edits a short text in a record the caller owns, without drawing or calling X11. The edits keep 0
 * ≤ cursor ≤ len ≤ 23 and a zero at text[len], which the copies and moves here rely on. Showing
 * the box fills both the text and the copy that Escape brings back, so it has to come before the
 * first key.
 */
#include "platform/x11/edit_box.h"

#include <algorithm>
#include <cstring>

void edit_box_show(EditBox& box, int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
  box.visible = true;
  box.x = x, box.y = y, box.w = w, box.h = h;
  // Clearing first supplies the terminator, since the copy below leaves it out.
  std::memset(box.text, 0, sizeof box.text);
  box.len = 0;
  if (text != nullptr) {
    box.len = static_cast<int32_t>(strnlen(text, kEditBoxMaxChars));
    std::memcpy(box.text, text, static_cast<size_t>(box.len));
  }
  std::memcpy(box.opened_with, box.text, sizeof box.text);
  box.cursor = box.len;
}

void edit_box_hide(EditBox& box, int32_t gui_width) {
  box.visible = false;
  box.x = gui_width, box.y = 0, box.w = 1, box.h = 1;
}

void edit_box_text(const EditBox& box, char* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return;
  const int32_t n = std::min(box.len, capacity - 1);
  std::memcpy(out, box.text, static_cast<size_t>(n));
  out[n] = 0;
}

bool edit_box_key(EditBox& box, EditKey key, char character) {
  switch (key) {
    case EditKey::character:
      if (character < 0x20 || character > 0x7E || box.len >= kEditBoxMaxChars) return false;
      // The tail moves first to open a gap: with "abc" and cursor 1, two bytes shift right and
      // typing X gives "aXbc".
      std::memmove(box.text + box.cursor + 1, box.text + box.cursor, static_cast<size_t>(box.len - box.cursor));
      box.text[box.cursor] = character;
      box.len += 1, box.cursor += 1;
      box.text[box.len] = 0;
      return false;
    case EditKey::backspace:
      if (box.cursor == 0) return false;
      box.cursor -= 1;
      // Having stepped left, Backspace is a Delete at the new cursor: "abc" with cursor 2 becomes
      // "ac" with cursor 1.
      [[fallthrough]];
    case EditKey::del:
      if (box.cursor >= box.len) return false;
      std::memmove(box.text + box.cursor, box.text + box.cursor + 1, static_cast<size_t>(box.len - box.cursor - 1));
      box.len -= 1;
      box.text[box.len] = 0;
      return false;
    case EditKey::left: box.cursor = std::max(0, box.cursor - 1); return false;
    case EditKey::right: box.cursor = std::min(box.len, box.cursor + 1); return false;
    case EditKey::home: box.cursor = 0; return false;
    case EditKey::end: box.cursor = box.len; return false;
    case EditKey::enter: return true;
    case EditKey::escape:
      std::memcpy(box.text, box.opened_with, sizeof box.text);
      box.len = static_cast<int32_t>(strnlen(box.text, kEditBoxMaxChars));
      box.cursor = box.len;
      return true;
    case EditKey::none: return false;
  }
  return false;
}

bool edit_box_contains(const EditBox& box, int32_t px, int32_t py) {
  return box.visible && px >= box.x && px < box.x + box.w && py >= box.y && py < box.y + box.h;
}
