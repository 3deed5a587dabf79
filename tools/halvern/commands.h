// The subcommands this folder adds to the halvern command line. Each prints one message
// on stderr and ends with status 1 (a failed render or file) or 2 (a wrong command line)
// when it cannot do its job (cli_words.h).
#pragma once

namespace CLI {
class App;
}

// halvern render SONG.mid... (-o OUT | --output-dir DIR [--name PATTERN]) [-j N] [--plugin P]
//                [--program N|NAME] [--patch FILE.bin] [--preset FILE.fxp|.fxb] [--rate HZ]
//                [--block FRAMES] [--format F] [--tail SECONDS] [--gain DB | --normalize [DBFS]]
//                [--dither none|tpdf] [-q]
void add_render_command(CLI::App& app);

// halvern programs [--plugin P] [--json]
void add_programs_command(CLI::App& app);

// halvern export (--program N|NAME | --bank) -o FILE [--preset FILE] [--plugin P]
void add_export_command(CLI::App& app);
