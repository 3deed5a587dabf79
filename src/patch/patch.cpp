/*
 * Checks and stamps record headers, and reads names that may lack a terminator; a stamped header
 * passes the check for either source.
 */
#include "patch/patch.h"

#include <cstring>

bool patch_header_ok(const Patch& p, PatchSource source) {
  const bool version_ok = p.version == kPatchVersion || (source == PatchSource::patch_file && p.version == 1);
  // Only six tag bytes count, so tags that differ after "zin047" still pass.
  return version_ok && p.size == kPatchSize && p.size_check == ~p.size &&
         std::memcmp(p.tag, kEffectName, kTagCompareLen) == 0;
}

void patch_stamp_header(Patch& p) {
  p.version = kPatchVersion;
  p.size = kPatchSize;
  p.size_check = ~kPatchSize;
  std::memset(p.tag, 0, sizeof p.tag);
  std::memcpy(p.tag, kEffectName, sizeof kEffectName);
}

size_t patch_name_length(const Patch& p) {
  const void* end = std::memchr(p.name, 0, sizeof p.name);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - p.name) : sizeof p.name;
}

void patch_name_copy(const Patch& p, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = patch_name_length(p);
  // An unterminated name gives 24, cut to 23; a capacity of 8 then leaves 7 plus the terminator.
  if (n > kNameLen - 1) n = kNameLen - 1;
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(out, p.name, n);
  out[n] = 0;
}
