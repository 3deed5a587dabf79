/*
 * Asks the system which module contains the address of module_path_fetch itself, so the answer is
 * the plug-in and not the host program, and builds neighbouring file names from that path.
 */
#include "platform/module_path.h"

#include <mutex>

#include <cstring>

#ifdef _WIN32
#include <windows.h>

void module_path_fetch(char* out, size_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  HMODULE self = nullptr;
  // The reference count stays unchanged, so self must not be freed.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&module_path_fetch), &self))
    return;
  DWORD n = GetModuleFileNameA(self, out, static_cast<DWORD>(capacity));
  // A result that does not fit returns capacity itself, hence >= here.
  if (n == 0 || n >= capacity) out[0] = 0;  // a cut path would name another file
}
#else
#include <dlfcn.h>

void module_path_fetch(char* out, size_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&module_path_fetch), &info) || !info.dli_fname) return;
  size_t n = std::strlen(info.dli_fname);
  if (n >= capacity) return;  // a cut path would name another file
  std::memcpy(out, info.dli_fname, n + 1);
}
#endif

bool module_folder_file(const char* module_path, const char* name, char* out, size_t capacity) {
  if (!module_path || capacity == 0) return false;
  const char* last = std::strrchr(module_path, kPathSeparator);
  if (!last) return false;
  const size_t folder = static_cast<size_t>(last - module_path) + 1;  // separator kept
  const size_t len = std::strlen(name);
  // "/a/b.so" with "c.bin" needs 3 + 5 + 1 = 9 bytes.
  if (folder + len + 1 > capacity) return false;
  std::memcpy(out, module_path, folder);
  std::memcpy(out + folder, name, len + 1);
  return true;
}

const char* module_path() {
  static char path[kModulePathCapacity];
  static std::once_flag fetched;
  // Concurrent first callers wait here; a failed fetch is not retried and leaves an empty path,
  // which module_folder_file refuses.
  std::call_once(fetched, [] { module_path_fetch(path, sizeof path); });
  return path;
}
