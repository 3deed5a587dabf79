#include "plugin_access.h"

#include <cstring>

#include <sys/stat.h>

namespace {

bool file_exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Far more room than the 24 characters of a program name, for plug-ins that write more.
std::string ask_name(HostedPlugin& h, VstInt32 opcode, VstInt32 index, VstIntPtr value, VstIntPtr& answer) {
  char buf[512] = {};
  answer = hosted_dispatch(h, opcode, index, value, buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

}  // namespace

bool plugin_open(HostedPlugin& h, const std::string& path, std::string& error) {
  if (!file_exists(path)) {
    error = "no plug-in module at " + path + " (give one with --plugin PATH)";
    return false;
  }
  // The loader searches the library path for a name without a slash; a module is named by its path.
  std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
  if (!hosted_open(h, load_path)) {
    error = h.error;
    for (size_t at = error.find(load_path); load_path != path && at != std::string::npos; at = error.find(load_path, at))
      error.replace(at, load_path.size(), path);
    return false;
  }
  const AEffect* fx = h.effect;
  if (fx->numOutputs < 1 || fx->numOutputs > 64 || fx->numInputs < 0 || fx->numInputs > 64) {
    error = path + " reports " + std::to_string(fx->numOutputs) + " outputs and " + std::to_string(fx->numInputs) +
            " inputs; halvern takes 1 to 64 outputs and at most 64 inputs";
    hosted_close(h);
    return false;
  }
  return true;
}

std::vector<std::string> plugin_program_names(HostedPlugin& h) {
  std::vector<std::string> names;
  int32_t count = h.effect->numPrograms;
  if (count <= 0 || count > 100000) return names;
  VstIntPtr answer = 0;
  for (int32_t i = 0; i < count; ++i) {
    names.push_back(ask_name(h, effGetProgramNameIndexed, i, -1, answer));
    if (answer == 0) break;
  }
  if (answer != 0) return names;
  names.clear();
  VstIntPtr current = hosted_dispatch(h, effGetProgram);
  for (int32_t i = 0; i < count; ++i) {
    hosted_dispatch(h, effSetProgram, 0, i);
    names.push_back(ask_name(h, effGetProgramName, 0, 0, answer));
  }
  hosted_dispatch(h, effSetProgram, 0, current);
  return names;
}

int32_t plugin_find_program(HostedPlugin& h, const std::string& text, std::string& error) {
  int32_t count = h.effect->numPrograms;
  bool numeric = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    int32_t index = std::stoi(text);
    if (index < count) return index;
    error = "program " + text + " does not exist: the plug-in has " +
            (count > 0 ? std::to_string(count) + " programs (0 to " + std::to_string(count - 1) + ")"
                       : std::string("no programs"));
    return -1;
  }
  std::vector<std::string> names = plugin_program_names(h);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int32_t>(i);
  error = "no program is named \"" + text + "\" (halvern programs lists them)";
  return -1;
}
