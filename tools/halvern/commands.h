// The subcommands this folder adds to the halvern command line. Each prints one message
// on stderr and ends with a non-zero status (CLI::RuntimeError) when it cannot do its job.
#pragma once

namespace CLI {
class App;
}

// halvern render SONG.mid -o OUT.wav [--plugin PATH] [--program N|NAME] [--patch FILE.bin]
//                [--rate HZ] [--block FRAMES] [--format F] [--tail SECONDS]
void add_render_command(CLI::App& app);

// halvern programs [--plugin PATH]
void add_programs_command(CLI::App& app);
