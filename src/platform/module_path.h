// Where the plug-in module lies on disk, and the separator of the platform's paths.
#pragma once

#include <cstddef>

// Writes the module's full path (terminated, cut to capacity) or an empty text.
void module_path_fetch(char* out, size_t capacity);

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
