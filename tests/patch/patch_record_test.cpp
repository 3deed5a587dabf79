/*
 * Checks the rules by which a patch record is recognised and its name read, without an engine.
 * Most tests start from a freshly stamped record, alter one thing and ask patch_header_ok for both
 * sources, which differ here only in their answer to version 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "patch/patch.h"

namespace {

Patch stamped() {
  Patch p{};
  patch_stamp_header(p);
  return p;
}

TEST(PatchHeader, StampedRecordCarriesTheSynthsHeader) {
  Patch p = stamped();
  EXPECT_EQ(p.version, 2);
  EXPECT_EQ(p.size, 312);
  // The check value is the bitwise complement of the size: ~312 is -313.
  EXPECT_EQ(p.size_check, -313);
  EXPECT_STREQ(p.tag, "zin047(Halvern)");
  EXPECT_TRUE(patch_header_ok(p, PatchSource::host_state));
  EXPECT_TRUE(patch_header_ok(p, PatchSource::patch_file));
}

TEST(PatchHeader, VersionOneOnlyFromPatchFiles) {
  Patch p = stamped();
  p.version = 1;
  EXPECT_FALSE(patch_header_ok(p, PatchSource::host_state));
  EXPECT_TRUE(patch_header_ok(p, PatchSource::patch_file));
}

TEST(PatchHeader, EveryBrokenFieldIsRefusedOnBothChannels) {
  struct Case {
    const char* what;
    void (*spoil)(Patch&);
  };
  // Each case spoils its own fresh record. The size 313 case also sets the matching complement, so
  // it is the size itself that must be refused, not a mismatch between the two fields.
  const Case cases[] = {
      {"size_check not the complement", [](Patch& p) { p.size_check = 0; }},
      {"size 313", [](Patch& p) { p.size = 313; p.size_check = ~313; }},
      {"version 3", [](Patch& p) { p.version = 3; }},
      {"version 0", [](Patch& p) { p.version = 0; }},
      {"another product tag", [](Patch& p) { std::memcpy(p.tag, "zin046", 6); }},
      {"all 0xFF", [](Patch& p) { std::memset(&p, 0xFF, sizeof p); }},
  };
  for (const Case& c : cases) {
    Patch p = stamped();
    c.spoil(p);
    EXPECT_FALSE(patch_header_ok(p, PatchSource::host_state)) << c.what;
    EXPECT_FALSE(patch_header_ok(p, PatchSource::patch_file)) << c.what;
  }
}

TEST(PatchHeader, OnlyTheFirstSixTagCharactersCount) {
  Patch p = stamped();
  // Eight bytes are the seven characters and the terminator, giving "zin047(Other)".
  std::memcpy(p.tag + 6, "(Other)", 8);
  EXPECT_TRUE(patch_header_ok(p, PatchSource::host_state));
}

TEST(PatchName, UnterminatedNameIsReadWithinItsBytes) {
  Patch p = stamped();
  std::memset(p.name, 'A', sizeof p.name);
  EXPECT_EQ(patch_name_length(p), 24u);
  char out[64];
  patch_name_copy(p, out, sizeof out);
  // The length may use all 24 bytes, but the copy stops at 23 even though 64 are offered.
  EXPECT_EQ(std::strlen(out), 23u);
  char small[5];
  patch_name_copy(p, small, sizeof small);
  EXPECT_STREQ(small, "AAAA");
}

}  // namespace
