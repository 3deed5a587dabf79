/*
 * Works out which module file to load, either from the place of the running executable or from a
 * bare name looked up in a list of folders. Both ways test candidates in order and take the first
 * regular file. When none fits, they still return a name or path, so that whoever opens it can
 * report what was expected.
 */
#include "plugin_path.h"

#include <cstdlib>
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
  // A result as large as the size passed in means the path was cut off, so it counts as unknown.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::filesystem::path(buf);
#else
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
#endif
}

#ifdef _WIN32
constexpr char kListSeparator = ';';
constexpr const char* kModuleExtension = ".dll";
#else
constexpr char kListSeparator = ':';
constexpr const char* kModuleExtension = ".so";
#endif

void add_list(std::vector<std::string>& folders, const char* variable) {
  const char* list = std::getenv(variable);
  if (!list) return;
  std::string text = list;
  // Empty entries are skipped: with ':' as the separator, "/a::/b" gives "/a" and "/b".
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(kListSeparator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) folders.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool is_file(const std::filesystem::path& p) {
  // The error_code form does not throw, so a missing folder is simply a miss and the search goes
  // on.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::vector<std::string> plugin_search_folders() {
  std::vector<std::string> folders;
  add_list(folders, "VST_PATH");
  add_list(folders, "LXVST_PATH");
  // An empty HOME is treated like an unset one; otherwise "/.vst" at the root would be searched.
  if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.vst");
  folders.push_back("/usr/local/lib/vst");
  folders.push_back("/usr/lib/vst");
  return folders;
}

std::string find_plugin_module(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return name;
  const bool has_extension = std::filesystem::path(name).extension() == kModuleExtension;
  // Both spellings are tried in one folder before the next, so "Halvern.so" in the first folder
  // beats a plain "Halvern" in the second.
  for (const std::string& folder : plugin_search_folders()) {
    const std::filesystem::path dir(folder);
    if (is_file(dir / name)) return (dir / name).string();
    if (!has_extension && is_file(dir / (name + kModuleExtension))) return (dir / (name + kModuleExtension)).string();
  }
  return name;
}

// Installed, the module lies beside the tool or in PREFIX/lib/vst with the tool in PREFIX/bin;
// in the build tree, at the place the build gives. The first that exists wins; when none
// does, the build's place is named, so the error says where the module was expected.
std::string default_plugin_path() {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return {};
  const std::filesystem::path dir = exe.parent_path();
  const std::filesystem::path built = dir / HALVERN_MODULE_FROM_TOOL;
  // The two installed layouts take only the file name from the build's place: "../x/Halvern.so" is
  // looked for as "Halvern.so" beside the tool and in ../lib/vst.
  const std::filesystem::path candidates[] = {dir / built.filename(), dir / ".." / "lib" / "vst" / built.filename(),
                                              built};
  std::error_code ec;
  for (const std::filesystem::path& c : candidates)
    if (std::filesystem::is_regular_file(c, ec)) return c.lexically_normal().string();
  return built.lexically_normal().string();
}
