// Patch files (*.bin: one raw 312-byte record) and the source-text dump of a patch.
#pragma once

#include <cstddef>

struct Patch;

// Room for a chosen path, terminator included.
inline constexpr size_t kPatchPathLen = 4096;

// Writes the 312 bytes of p to path in byte mode. False when the file cannot be written.
bool patch_file_write(const Patch& p, const char* path);

// Reads a patch file into out. True only for a file of exactly 312 bytes whose header is
// well-formed for a patch file (version 1 or 2); out is untouched otherwise. At most 313
// bytes are read, whatever the file's size.
bool patch_file_read(const char* path, Patch& out);

// True when path can be opened for reading.
bool file_readable(const char* path);

// Writes p to path ("w", replacing the file) as one initialiser of the factory table: 13
// lines with the comments in Shift-JIS bytes. False when the file cannot be written.
bool patch_source_write(const Patch& p, const char* path);
