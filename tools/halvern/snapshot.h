// `halvern snapshot`: the editor panel of a program drawn into a PNG with the plug-in's own
// editor code, for looking at the editor without a DAW (the VST 2.4 interface has no
// request for a picture).
#pragma once

#include <string>

namespace CLI {
class App;
}

// Adds the subcommand: snapshot -o PANEL.png [--program N|NAME].
void add_snapshot_command(CLI::App& app);

// Draws the panel of the program (chosen by the rule of program_choice.h; null keeps the
// program the synth starts with) into a PNG. Returns 0, or 1 with a message on stderr.
int snapshot_panel(const std::string& out_path, const std::string* program);
