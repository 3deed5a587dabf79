// The bank as the synth sets it up: the factory records with completed headers, slot 0
// current.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "engine_fixture.h"
#include "patch/bank.h"
#include "patch/patch.h"

namespace {

bool all_zero(const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

using BankTest = EngineTest;

TEST_F(BankTest, SlotZeroIsCurrentWithItsStartValuesAndAStampedHeader) {
  // The current program is a pointer into the bank, not a copy, so edits through it change the
  // slot itself.
  EXPECT_EQ(e().patch, &e().bank[0]);
  const Patch& p = e().bank[0];
  EXPECT_EQ(p.version, 2);
  EXPECT_EQ(p.size, 312);
  EXPECT_EQ(p.size_check, -313);
  EXPECT_STREQ(p.tag, "zin047(Halvern)");
  // The tag text takes 15 characters and a terminator, 16 bytes in all; the rest of the field must
  // be zero so that no stray memory ends up in the header.
  EXPECT_TRUE(all_zero(p.tag + 16, sizeof p.tag - 16));
  EXPECT_STREQ(p.name, "[*keep]");
  EXPECT_EQ(p.form.type, 2);
  EXPECT_EQ(p.form.num, 1);
  EXPECT_EQ(p.form.vol, 1.0f);
  EXPECT_EQ(p.form.prm[0], 20.0f);
  EXPECT_EQ(p.mod_amp, 25);
  EXPECT_EQ(p.flt_lp, 4900.0f);
  EXPECT_EQ(p.chr_freq, 5.4f);
  EXPECT_EQ(p.lfo_freq, 6.9f);
  EXPECT_EQ(p.env[0].lx[3], 100);
  EXPECT_EQ(p.env[1].lx[3], 0);
  EXPECT_EQ(p.env[2].tx[3], 5000);
}

// The header check and the byte comparison complement each other: the part in front of name
// differs from the table because it has been stamped, while everything from name to the end of the
// record must be untouched.
TEST_F(BankTest, EverySlotIsItsFactoryRecordWithTheHeaderCompleted) {
  for (int k = 0; k < 33; ++k) {
    SCOPED_TRACE(k);
    const Patch& p = e().bank[k];
    EXPECT_TRUE(patch_header_ok(p, PatchSource::host_state));
    constexpr size_t kBody = offsetof(Patch, name);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&p) + kBody,
                          reinterpret_cast<const char*>(&factory_table[k]) + kBody, sizeof(Patch) - kBody),
              0);
  }
}

}  // namespace
