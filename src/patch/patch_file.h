// Patch files (*.bin: one raw 312-byte record), the source-text dump of a patch, and the
// seam through which the editor's window layer supplies the path a file dialog chose.
#pragma once

#include <cstddef>

struct PluginCore;
struct Patch;

// Room for a chosen path, terminator included.
inline constexpr size_t kPatchPathLen = 4096;

// Asks the user for a patch file to save (save true) or to load. Returns true with a
// terminated path in path when one was chosen; false for a cancelled dialog, no dialog, or
// a path that does not fit capacity (a cut path would name another file).
using PathChooser = bool (*)(PluginCore* core, bool save, char* path, size_t capacity);

// The process-wide chooser; null (the start) makes Save and Load do nothing, as for a
// cancelled dialog.
void set_path_chooser(PathChooser chooser);
PathChooser path_chooser();

// Writes the 312 bytes of p to path in byte mode. False when the file cannot be written.
bool patch_file_write(const Patch& p, const char* path);

// Reads a patch file into out. True only for a file of exactly 312 bytes whose header is
// well-formed for a patch file (version 1 or 2); out is untouched otherwise. At most 313
// bytes are read, whatever the file's size.
bool patch_file_read(const char* path, Patch& out);

// The file name in the folder of module_path: the path cut at its last separator, then
// name. False when module_path has no folder or the result does not fit capacity.
bool module_folder_file(const char* module_path, const char* name, char* out, size_t capacity);

// True when path can be opened for reading.
bool file_readable(const char* path);

// Writes p to path ("w", replacing the file) as one initialiser of the factory table: 13
// lines with the comments in Shift-JIS bytes. False when the file cannot be written.
bool patch_source_write(const Patch& p, const char* path);
