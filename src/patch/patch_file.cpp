/*
 * Saves and loads a patch as its raw bytes; loading checks length, then header, before the
 * caller's record changes.
 */
#include "patch/patch_file.h"

#include <cstdio>
#include <cstring>

#include "patch/patch.h"

bool patch_file_write(const Patch& p, const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(&p, 1, sizeof p, f) == sizeof p;
  // Closing comes first so a failed write still closes the file; its flush can fail too.
  return std::fclose(f) == 0 && written;
}

bool patch_file_read(const char* path, Patch& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // One byte more than a record tells a longer file from an exact one without reading on.
  unsigned char buf[kPatchSize + 1];
  size_t n = 0;
  while (n < sizeof buf) {
    const size_t got = std::fread(buf + n, 1, sizeof buf - n, f);
    // Zero ends the loop at end of file or on an error; a total of 313 means too long.
    if (got == 0) break;
    n += got;
  }
  std::fclose(f);
  if (n != static_cast<size_t>(kPatchSize)) return false;
  Patch p;
  std::memcpy(&p, buf, sizeof p);
  if (!patch_header_ok(p, PatchSource::patch_file)) return false;
  out = p;
  return true;
}

bool file_readable(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}
