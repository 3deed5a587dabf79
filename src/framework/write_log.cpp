#include "framework/write_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/module_path.h"

namespace {

// Process-wide: every instance of the module shares one log.
std::mutex log_lock;
std::FILE* log_file = nullptr;
const char* log_module_path = nullptr;

constexpr char kLogName[] = "log.txt";

// The module's folder (up to and including the last separator) followed by the log's name;
// false when the path does not fit.
bool log_path(char* out, size_t capacity) {
  const char* path = log_module_path ? log_module_path : "";
  const char* cut = std::strrchr(path, kPathSeparator);
  size_t folder = cut ? static_cast<size_t>(cut - path) + 1 : 0;
  if (folder + sizeof kLogName > capacity) return false;
  std::memcpy(out, path, folder);
  std::memcpy(out + folder, kLogName, sizeof kLogName);
  return true;
}

}  // namespace

void write_log_set_module_path(const char* module_path) {
  std::lock_guard<std::mutex> hold(log_lock);
  log_module_path = module_path;
}

void write_log(const char* format, ...) {
  std::lock_guard<std::mutex> hold(log_lock);
  if (!format) {
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
    return;
  }
  if (!log_file) {
    char path[kModulePathCapacity + sizeof kLogName];
    if (!log_path(path, sizeof path)) return;
    log_file = std::fopen(path, "w");
    if (!log_file) return;
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(log_file, format, args);
  va_end(args);
  std::fflush(log_file);
}
