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

// Installed, the module lies beside the tool or in PREFIX/lib/vst with the tool in PREFIX/bin;
// in the build tree, at the place the build gives. The first that exists wins; when none
// does, the build's place is named, so the error says where the module was expected.
std::string default_plugin_path() {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return {};
  const std::filesystem::path dir = exe.parent_path();
  const std::filesystem::path built = dir / HALVERN_MODULE_FROM_TOOL;
  const std::filesystem::path candidates[] = {dir / built.filename(), dir / ".." / "lib" / "vst" / built.filename(),
                                              built};
  std::error_code ec;
  for (const std::filesystem::path& c : candidates)
    if (std::filesystem::is_regular_file(c, ec)) return c.lexically_normal().string();
  return built.lexically_normal().string();
}
