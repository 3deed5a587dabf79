// The patch commands' file dialogs on Linux: zenity, else kdialog, found on PATH and run
// without a shell (posix_spawn with an argument vector); the chosen path is read from the
// dialog's standard output. No dialog program, a cancelled dialog and a path that does not
// fit the buffer all choose nothing.
#pragma once

#include <cstddef>

// Full path of an executable called name in one of PATH's folders; false when there is none
// or it does not fit capacity.
bool find_on_path(const char* name, char* out, size_t capacity);

// Runs program (a full path) with argv (argv[0] its name, null-terminated) and collects its
// standard output. True when it exited with status 0 and its output, without one trailing
// line end, fits capacity as one line; out is then the terminated text.
bool run_for_line(const char* program, char* const argv[], char* out, size_t capacity);

// Asks for a patch file to save or load, starting in folder (may be empty). A save name
// without an extension gets ".bin" when it still fits.
bool dialog_choose_path(bool save, const char* folder, char* path, size_t capacity);
