// Where the plug-in module lies on disk, and the separator of the platform's paths.
#pragma once

#include <cstddef>

// Writes the module's full path (terminated, cut to capacity) or an empty text.
void module_path_fetch(char* out, size_t capacity);

// The file name in the folder of module_path: the path cut at its last separator, then
// name. False when module_path has no folder or the result does not fit capacity.
bool module_folder_file(const char* module_path, const char* name, char* out, size_t capacity);

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The module's path, fetched by the first caller of the process and only read afterwards:
// it is the same for every instance.
inline constexpr size_t kModulePathCapacity = 260;
const char* module_path();
