#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "plugin_access.h"
#include "plugin_path.h"

namespace {

struct ProgramsOptions {
  std::string plugin = default_plugin_path();
};

void run_programs(const ProgramsOptions& o) {
  PluginGuard plugin;
  std::string error;
  if (!plugin_open(plugin.h, o.plugin, error)) {
    std::fprintf(stderr, "halvern: %s\n", error.c_str());
    throw CLI::RuntimeError(1);
  }
  std::vector<std::string> names = plugin_program_names(plugin.h);
  for (size_t i = 0; i < names.size(); ++i) std::printf("%3zu  %s\n", i, names[i].c_str());
}

}  // namespace

void add_programs_command(CLI::App& app) {
  auto o = std::make_shared<ProgramsOptions>();
  CLI::App* cmd = app.add_subcommand("programs", "List the plug-in's programs: index and name");
  cmd->add_option("--plugin", o->plugin, "VST 2.4 module to load")->capture_default_str();
  cmd->callback([o] { run_programs(*o); });
}
