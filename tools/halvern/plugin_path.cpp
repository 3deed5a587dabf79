#include "plugin_path.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef HALVERN_MODULE_FROM_TOOL
#error "the build gives the module's place relative to the tool"
#endif

namespace {

std::filesystem::path executable_path() {
#ifdef _WIN32
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::filesystem::path(buf);
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
#endif
}

}  // namespace

std::string default_plugin_path() {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return {};
  return (exe.parent_path() / HALVERN_MODULE_FROM_TOOL).lexically_normal().string();
}
