/*
 * Opens a plug-in module by path and turns a program given as text into an index. plugin_open must
 * succeed before the other two functions are called, since they read h.effect. The names are
 * gathered afresh for each lookup and handed to choose_program, which applies the matching rule.
 */
#include "plugin_access.h"

#include "program_choice.h"

#include <cstring>

#include <sys/stat.h>

namespace {

bool file_exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Far more room than the 24 characters of a program name, for plug-ins that write more.
std::string ask_name(HostedPlugin& h, VstInt32 opcode, VstInt32 index, VstIntPtr value, VstIntPtr& answer) {
  // Zeroed, so a plug-in that writes nothing yields an empty name; strnlen stops at 512 bytes if
  // the text has no terminator.
  char buf[512] = {};
  answer = hosted_dispatch(h, opcode, index, value, buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

}  // namespace

bool plugin_open(HostedPlugin& h, const std::string& path, std::string& error) {
  if (!file_exists(path)) {
    error = path.find('/') == std::string::npos
                ? "no plug-in module named " + path +
                      " in VST_PATH, LXVST_PATH, ~/.vst, /usr/local/lib/vst, /usr/lib/vst or the current folder"
                : "no plug-in module at " + path + " (give one with --plugin PATH)";
    return false;
  }
  // The loader searches the library path for a name without a slash; a module is named by its path.
  std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
  if (!hosted_open(h, load_path)) {
    error = h.error;
    // Messages show the path as the user typed it, so "./synth.so" becomes "synth.so" again
    // wherever it occurs in the error.
    for (size_t at = error.find(load_path); load_path != path && at != std::string::npos; at = error.find(load_path, at))
      error.replace(at, load_path.size(), path);
    return false;
  }
  const AEffect* fx = h.effect;
  if (fx->numOutputs < 1 || fx->numOutputs > 64 || fx->numInputs < 0 || fx->numInputs > 64) {
    error = path + " reports " + std::to_string(fx->numOutputs) + " outputs and " + std::to_string(fx->numInputs) +
            " inputs; halvern takes 1 to 64 outputs and at most 64 inputs";
    // The module is already open at this point, so refusing it has to close it.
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
    // One zero answer ends the indexed way: with 8 programs and a zero at index 3, the four names
    // gathered so far are dropped and the bank is walked by selection instead.
    if (answer == 0) break;
  }
  if (answer != 0) return names;
  names.clear();
  // Read before the loop, which changes the selection, so that it can be put back afterwards.
  VstIntPtr current = hosted_dispatch(h, effGetProgram);
  for (int32_t i = 0; i < count; ++i) {
    hosted_dispatch(h, effSetProgram, 0, i);
    names.push_back(ask_name(h, effGetProgramName, 0, 0, answer));
  }
  hosted_dispatch(h, effSetProgram, 0, current);
  return names;
}

int32_t plugin_find_program(HostedPlugin& h, const std::string& text, std::string& error) {
  return choose_program(plugin_program_names(h), text, error);
}
