#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_words.h"
#include "commands.h"
#include "json_text.h"
#include "plugin_access.h"
#include "plugin_path.h"

namespace {

struct ProgramsOptions {
  std::string plugin = default_plugin_path();
  bool json = false;
  const CLI::App* cmd = nullptr;
};

void run_programs(const ProgramsOptions& o) {
  reject_extras(*o.cmd);
  PluginGuard plugin;
  std::string error;
  if (!plugin_open(plugin.h, find_plugin_module(o.plugin), error)) fail(error);
  std::vector<std::string> names = plugin_program_names(plugin.h);
  if (!o.json) {
    for (size_t i = 0; i < names.size(); ++i) std::printf("%3zu  %s\n", i, names[i].c_str());
    return;
  }
  std::printf("[");
  for (size_t i = 0; i < names.size(); ++i)
    std::printf("%s\n  {\"index\": %zu, \"name\": %s}", i ? "," : "", i, json_string(names[i]).c_str());
  std::printf("\n]\n");
}

}  // namespace

void add_programs_command(CLI::App& app) {
  auto o = std::make_shared<ProgramsOptions>();
  CLI::App* cmd = app.add_subcommand("programs", "List the plug-in's programs: slot number and name");
  o->cmd = cmd;
  cmd->allow_extras();
  cmd->add_option("--plugin", o->plugin, "VST 2.4 module to load: a path or a module name")->type_name("PATH|NAME")->capture_default_str();
  cmd->add_flag("--json", o->json, "print the list as JSON, for scripts");
  last_value_wins(*cmd);
  cmd->callback([o] { run_programs(*o); });
}
