/*
 * Pins the built-in preset table at three depths: a checksum over its raw bytes, the values that
 * all 33 records share, and a few rows typed out by hand. The checksum notices practically any
 * change but cannot say where it is, while the other two tests name the slot or field that moved.
 * A deliberate change to a preset therefore needs a new checksum as well as new expectations for
 * the fields they cover.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "patch/bank.h"
#include "patch/patch.h"

namespace {

// FNV-1a over the 33 × 312 bytes of the table. Reviewed once by hand: slots 0, 1, 13, 19,
// 23, 29 and 32 were dumped field by field and compared with the preset sheet.
constexpr uint64_t kFactoryChecksum = 0x389cc97f9974d80full;

// XORs each byte in before multiplying, so the order of the bytes counts as well as their values.
// The unsigned product wraps modulo 2^64, which is part of the hash.
uint64_t fnv1a(const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The position in this list is the slot number, so it must stay in table order.
constexpr const char* kPresetNames[33] = {
    "[*keep]", "Synth Brass 1", "Synth Brass 2", "Strings 1", "Strings 2", "Truth", "Ryde En",
    "East Wind", "Fanfare", "Synth Base 1", "Synth Base 2", "Monster Pad", "Deep Pad", "Horn Pad",
    "A.Piano", "E.Piano", "FM Piano", "Computer Piano", "Synth Bell 1", "Synth Bell 2",
    "Devil's Chime", "Clik Synth", "Saw Pulse Synth", "Ice Age", "Space Cave", "Pirates", "Alert",
    "Finger Magic", "Retro Organ", "Chip Tune:Square", "Chip Tune:Saw", "Chip Tune:Triangle",
    "Chip Tune:Step",
};

// Compares bytes rather than text, so leftovers behind a string terminator are found too.
bool all_zero(const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(FactoryTable, BytesMatchTheReviewedChecksum) {
  EXPECT_EQ(fnv1a(factory_table, sizeof(Patch) * 33), kFactoryChecksum);
}

// Version 0 would be refused by patch_header_ok; the header is completed in the engine's bank, not
// in this table.
TEST(FactoryTable, EveryRecordCarriesTheSharedValuesAndAZeroHeader) {
  for (int k = 0; k < 33; ++k) {
    SCOPED_TRACE(k);
    const Patch& p = factory_table[k];
    EXPECT_STREQ(p.name, kPresetNames[k]);
    EXPECT_EQ(p.version, 0);
    EXPECT_TRUE(all_zero(p.tag, sizeof p.tag));
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.size_check, 0);
    EXPECT_EQ(p.gain, 100);
    EXPECT_EQ(p.mod_y, 0.2f);
    EXPECT_EQ(p.flt_hp, 10.0f);
    EXPECT_EQ(p.lfo_mod, 0);
    EXPECT_EQ(p.form.num, 1);
    EXPECT_EQ(p.form.vol, 1.0f);
    EXPECT_EQ(p.oversampling, 2);
    for (const EnvShape& s : p.env) {
      EXPECT_EQ(s.lx[0], 38);
      EXPECT_EQ(s.lx[1], 9);
      EXPECT_EQ(s.pad, 0);
    }
    // One stray bit in any of the five pads survives the OR and fails the check.
    EXPECT_EQ(p.pad0 | p.pad1 | p.pad2 | p.form.pad[0] | p.form.pad[1], 0);
    EXPECT_TRUE(all_zero(p.reserved, sizeof p.reserved));
  }
}

// Two rows typed again from the sheet, one with the negative zero of the chip-tune presets.
TEST(FactoryTable, SpotRowsMatchTheSheet) {
  const Patch& b = factory_table[1];
  const float prm1[7] = {20, 0, 0, 0, 0.03f, 0, 4.42f};
  EXPECT_EQ(b.form.type, 2);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(b.form.prm[i], prm1[i]) << i;
  EXPECT_EQ(b.anti, 0);
  EXPECT_EQ(b.sub_mix, -35);
  EXPECT_EQ(b.sub_tune, -2.2f);
  EXPECT_EQ(b.reso, 8);
  EXPECT_EQ(b.mod_amp, 30);
  EXPECT_EQ(b.mod_time, 1);
  EXPECT_EQ(b.mod_x, 1.3f);
  EXPECT_EQ(b.flt_lp, 6034.0f);
  EXPECT_EQ(b.chr_freq, 5.4f);
  EXPECT_EQ(b.chr_depth, 0.2f);
  EXPECT_EQ(b.echo_level, 0.2f);
  EXPECT_EQ(b.echo_time, 67.7f);
  EXPECT_EQ(b.lfo_form, 0);
  EXPECT_EQ(b.lfo_freq, 0.53f);
  EXPECT_EQ(b.lfo_amp, 0);
  EXPECT_EQ(b.lfo_pch, 2);
  EXPECT_EQ(b.lfo_lpf, -3);
  const int8_t lv1[5] = {-98, 87, 0, 0, 0};
  const int32_t tm1[5] = {1, 0, 10, 5088, 30};
  // lx[0] and lx[1] hold the shared 38 and 9, so the five levels start at lx[2]: level 87 is lx[3]
  // and pairs with tx[1] = 0.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.env[1].lx[2 + i], lv1[i]) << i;
    EXPECT_EQ(b.env[1].tx[i], tm1[i]) << i;
  }
  EXPECT_EQ(b.env[2].tx[3], 584);

  for (int k = 29; k <= 32; ++k) {
    const Patch& c = factory_table[k];
    EXPECT_EQ(c.sub_tune, 0.0f) << k;
    // -0.0f == 0.0f holds, so the comparison above passes for either sign and only the sign bit
    // tells them apart.
    EXPECT_TRUE(std::signbit(c.sub_tune)) << k;
    EXPECT_EQ(c.env[2].lx[5], 99) << k;
    EXPECT_EQ(c.env[2].tx[4], 62) << k;
  }
  EXPECT_FALSE(std::signbit(factory_table[0].sub_tune));
}

}  // namespace
