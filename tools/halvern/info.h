// `halvern info`: what a host learns about a plug-in module through the VST 2.4 interface.
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

// Adds the subcommand: info [--plugin PATH|NAME] [--json].
void add_info_command(CLI::App& app);

// Loads the module, prints identity, counts, flags, program names, parameters and where the
// names come from to out (or all but the last as one JSON object). Returns 0, or 1 with a
// message on err.
int print_plugin_info(const std::string& plugin_path, std::ostream& out, std::ostream& err, bool json = false);
