// halvern export: one program (.fxp) or the whole bank (.fxb) of a plug-in as the preset
// files every VST 2 host reads, optionally after loading a preset file into it, so that
// a preset can be taken from one host to another or checked for a clean round trip.
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_words.h"
#include "commands.h"
#include "output_file.h"
#include "plugin_access.h"
#include "plugin_path.h"
#include "preset_exchange.h"

namespace {

// Shared between the parser, which fills the fields, and the callback that reads them. The two
// pointers refer to objects owned by the CLI::App.
struct ExportOptions {
  std::string plugin = default_plugin_path();
  std::string program, output, preset;
  bool bank = false;
  const CLI::Option* program_option = nullptr;
  const CLI::App* cmd = nullptr;
};

// The target is committed only after all bytes were written; the first step that fails skips the
// rest and its message ends the command.
void write_preset(const std::string& path, const std::vector<uint8_t>& bytes) {
  OutputFile out;
  std::string error;
  if (!output_file_open(out, path, error) || !output_file_write(out, bytes.data(), bytes.size(), error) ||
      !output_file_commit(out, error))
    fail(error);
}

void run_export(const ExportOptions& o) {
  reject_extras(*o.cmd);
  // Asks whether the option was given, not whether its text is empty, so an empty name still goes
  // to the program lookup.
  const bool program_given = o.program_option->count() > 0;
  if (o.output.empty()) usage_error("export needs -o FILE.fxp or -o FILE.fxb");
  if (!o.bank && !program_given) usage_error("export takes either --program N|NAME (an .fxp file) or --bank (an .fxb file)");
  std::string error;
  PresetFile loaded;
  // The preset is read before the plug-in is loaded, so an unreadable file ends the command early.
  if (!o.preset.empty() && !preset_read(o.preset, loaded, error)) fail(error);
  PluginGuard plugin;
  HostedPlugin& h = plugin.h;
  if (!plugin_open(h, find_plugin_module(o.plugin), error)) fail(error);
  // A bank goes in before the program is chosen, so with --preset set.fxb --program 5 both the
  // lookup and the export see the loaded bank. A single program goes in after the choice, further
  // down, so that it is applied with the requested program selected.
  if (!o.preset.empty() && loaded.bank && !preset_apply(h, loaded, o.preset, error)) fail(error);
  if (program_given) {
    int32_t index = plugin_find_program(h, o.program, error);
    if (index < 0) fail(error);
    hosted_dispatch(h, effSetProgram, 0, index);
  }
  if (!o.preset.empty() && !loaded.bank && !preset_apply(h, loaded, o.preset, error)) fail(error);
  // With both --bank and --program the whole bank is written, captured after the program was
  // selected.
  write_preset(o.output, preset_file_bytes(preset_capture(h, o.bank)));
}

}  // namespace

void add_export_command(CLI::App& app) {
  // The parser writes into these fields long after this function has returned; the callback's copy
  // of the shared pointer keeps them alive until then.
  auto o = std::make_shared<ExportOptions>();
  CLI::App* cmd = app.add_subcommand("export", "Write a program (.fxp) or the bank (.fxb) as a VST preset file");
  o->cmd = cmd;
  // Lets unknown arguments through the parser so that reject_extras can name them in the tool's
  // own words.
  cmd->allow_extras();
  cmd->add_option("--plugin", o->plugin, "VST 2.4 module to load: a path or a module name")->type_name("PATH|NAME")->capture_default_str();
  o->program_option = cmd->add_option("--program", o->program, "the program to write: its slot number or its name")->type_name("N|NAME");
  cmd->add_flag("--bank", o->bank, "write the whole bank (with --program: that program chosen first)");
  cmd->add_option("--preset", o->preset, "a .fxp or .fxb file loaded first (as render --preset does)")->type_name("FILE");
  cmd->add_option("-o,--output", o->output, "the preset file to write")->type_name("FILE");
  last_value_wins(*cmd);
  cmd->callback([o] { run_export(*o); });
}
