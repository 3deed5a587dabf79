/*
 * Prints the programs of one plug-in, as a numbered table or as a JSON array. The callback given
 * to the parser runs after parsing and looks at the plug-in's name first: an LV2 name leads to
 * preset labels, anything else to a VST 2.4 module opened for its program names. Both ways end in
 * the same printer, so scripts see one output shape for either kind.
 */
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_words.h"
#include "commands.h"
#include "json_text.h"
#include "lv2_access.h"
#include "plugin_access.h"
#include "plugin_path.h"

namespace {

struct ProgramsOptions {
  std::string plugin = default_plugin_path();
  bool json = false;
  const CLI::App* cmd = nullptr;
};

void print_names(const std::vector<std::string>& names, bool json) {
  if (!json) {
    for (size_t i = 0; i < names.size(); ++i) std::printf("%3zu  %s\n", i, names[i].c_str());
    return;
  }
  std::printf("[");
  // The comma goes before each entry but the first, so an empty list still prints as a valid,
  // empty array.
  for (size_t i = 0; i < names.size(); ++i)
    std::printf("%s\n  {\"index\": %zu, \"name\": %s}", i ? "," : "", i, json_string(names[i]).c_str());
  std::printf("\n]\n");
}

// An LV2 plug-in's programs are its presets.
std::vector<std::string> preset_names(const std::string& what) {
  Lv2Hosted h;
  if (!lv2_open(h, what, 44100.0f, 512)) fail(h.error);
  std::vector<std::string> names;
  for (const Lv2Preset& p : h.presets) names.push_back(p.label);
  return names;
}

void run_programs(const ProgramsOptions& o) {
  reject_extras(*o.cmd);
  if (lv2_names_plugin(o.plugin)) return print_names(preset_names(o.plugin), o.json);
  PluginGuard plugin;
  std::string error;
  if (!plugin_open(plugin.h, find_plugin_module(o.plugin), error)) fail(error);
  print_names(plugin_program_names(plugin.h), o.json);
}
}  // namespace

void add_programs_command(CLI::App& app) {
  // CLI11 writes into these fields by reference when it parses, after this function has returned;
  // the callback's copy of the pointer keeps them alive.
  auto o = std::make_shared<ProgramsOptions>();
  CLI::App* cmd = app.add_subcommand("programs", "List the plug-in's programs: slot number and name");
  o->cmd = cmd;
  cmd->allow_extras();
  cmd->add_option("--plugin", o->plugin, "VST 2.4 module to load (a path or a module name), or an LV2 plug-in (NAME.lv2 or its URI)")->type_name("PATH|NAME")->capture_default_str();
  cmd->add_flag("--json", o->json, "print the list as JSON, for scripts");
  last_value_wins(*cmd);
  cmd->callback([o] { run_programs(*o); });
}
