// `halvern info`: what a host learns about a plug-in module through the VST 2.4 interface.
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

// Adds the subcommand: info [--plugin PATH].
void add_info_command(CLI::App& app);

// Loads the module, prints identity, counts, flags, program names and parameters to out.
// Returns 0, or 1 with a message on err.
int print_plugin_info(const std::string& plugin_path, std::ostream& out, std::ostream& err);
