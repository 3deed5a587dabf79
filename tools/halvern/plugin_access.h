// What the commands need of a hosted plug-in beyond src/host: which module to load by
// default, opening it with messages a user can act on, and the bank's program names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/hosted_plugin.h"

// A hosted plug-in that is suspended, closed and unloaded when it goes out of scope.
struct PluginGuard {
  HostedPlugin h;

  PluginGuard() = default;
  PluginGuard(const PluginGuard&) = delete;
  PluginGuard& operator=(const PluginGuard&) = delete;
  ~PluginGuard() { hosted_close(h); }
};

// Loads and opens the instrument at `path`; refuses a missing file, anything that is no
// VST 2.4 instrument, and output or input counts no host could honour (above 64).
bool plugin_open(HostedPlugin& h, const std::string& path, std::string& error);

// The bank's names by effGetProgramNameIndexed, or, for a plug-in that does not answer it,
// by selecting each program and asking its name (the current program is put back).
std::vector<std::string> plugin_program_names(HostedPlugin& h);

// Index of `text` by the rule of program_choice.h; −1 with `error` set when there is none.
int32_t plugin_find_program(HostedPlugin& h, const std::string& text, std::string& error);
