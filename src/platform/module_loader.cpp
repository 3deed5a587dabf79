#include "platform/module_loader.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

void put_error(char* error, size_t capacity, const char* text) {
  if (error && capacity > 0) std::snprintf(error, capacity, "%s", text ? text : "unknown error");
}

}  // namespace

#ifdef _WIN32
LoadedModule module_load(const char* path, char* error, size_t error_capacity) {
  LoadedModule m{LoadLibraryA(path)};
  if (!m.handle) {
    char text[64];
    std::snprintf(text, sizeof text, "LoadLibrary failed with error %lu", static_cast<unsigned long>(GetLastError()));
    put_error(error, error_capacity, text);
  }
  return m;
}

void* module_symbol(const LoadedModule& m, const char* name) {
  if (!m.handle) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m.handle), name));
}

void module_unload(LoadedModule& m) {
  if (m.handle) FreeLibrary(static_cast<HMODULE>(m.handle));
  m.handle = nullptr;
}
#else
LoadedModule module_load(const char* path, char* error, size_t error_capacity) {
  // The module stays mapped after it is closed: the libraries it pulls in (X11, cairo) are
  // not made to be unloaded and would leave their start-up allocations behind, as DAWs that
  // keep a plug-in module loaded for the session never see.
  LoadedModule m{dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)};
  if (!m.handle) put_error(error, error_capacity, dlerror());
  return m;
}

void* module_symbol(const LoadedModule& m, const char* name) {
  if (!m.handle) return nullptr;
  return dlsym(m.handle, name);
}

void module_unload(LoadedModule& m) {
  if (m.handle) dlclose(m.handle);
  m.handle = nullptr;
}
#endif
