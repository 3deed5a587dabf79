/*
 * Builds the literal one byte at a time, so a multi-byte character becomes one escape per byte.
 */
#include "json_text.h"

#include <cstdio>

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    // Without this cast a negative char such as 0xE9 would be sign-extended and formatted as
    // ffffffe9.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    }
  }
  return out + "\"";
}
