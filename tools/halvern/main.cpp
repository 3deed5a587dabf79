// halvern: a command-line VST 2.4 host. Each subcommand registers itself here; it loads the
// plug-in module through the binary interface exactly as a DAW does.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "info.h"
#if HALVERN_SNAPSHOT
#include "snapshot.h"
#endif

int main(int argc, char** argv) {
  CLI::App app{"halvern: a command-line host for the Halvern VST 2.4 instrument"};
  app.require_subcommand(1);
  add_info_command(app);
#if HALVERN_SNAPSHOT
  add_snapshot_command(app);
#endif
#if HALVERN_RENDER
  add_render_command(app);
  add_programs_command(app);
#endif
  CLI11_PARSE(app, argc, argv);
  return 0;
}
