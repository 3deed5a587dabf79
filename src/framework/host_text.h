// Copies of texts into the host's buffers, each cut to its limit and terminated.
#pragma once

#include <cstddef>
#include <cstring>

// At most limit characters of a possibly null text, terminated.
inline void copy_name(char* out, const char* text, size_t limit) {
  size_t n = text ? strnlen(text, limit) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}
