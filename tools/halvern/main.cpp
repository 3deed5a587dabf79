// halvern: a command-line VST 2.4 host. Each subcommand registers itself here; it loads the
// plug-in module through the binary interface exactly as a DAW does. Exit status: 0 done,
// 1 a render or a file failed, 2 the command line is wrong (cli_words.h).
#include <CLI/CLI.hpp>

#include "cli_words.h"
#include "commands.h"
#include "info.h"
#if HALVERN_SNAPSHOT
#include "snapshot.h"
#endif

int main(int argc, char** argv) {
  CLI::App app{"halvern: a command-line host for the Halvern VST 2.4 instrument"};
  app.set_version_flag("--version", "halvern " HALVERN_VERSION);
  add_info_command(app);
#if HALVERN_SNAPSHOT
  add_snapshot_command(app);
#endif
#if HALVERN_RENDER
  add_render_command(app);
  add_programs_command(app);
  add_export_command(app);
#endif
  return run_command_line(app, argc, argv);
}
