// Loading a plug-in module into the host process and finding its entry points.
#pragma once

#include <cstddef>

struct LoadedModule {
  void* handle;  // null when nothing is loaded
};

// Loads the module at path. On failure the handle is null and error holds a short text.
LoadedModule module_load(const char* path, char* error, size_t error_capacity);
// The address of an exported symbol, or null.
void* module_symbol(const LoadedModule& m, const char* name);
void module_unload(LoadedModule& m);
