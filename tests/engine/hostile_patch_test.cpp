// Patches from outside with any bytes: the engine derives from held values, so rendering
// stays finite and bounded in time, and the records keep their bytes.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine_fixture.h"

namespace {

// Covers both ends of the note range and both phases of a voice: 8000 frames held, then 8000 after
// the note-offs, joined in out. The controllers at 127 also write patch fields, so a test that
// compares the record afterwards must leave those fields out.
void play_chord_and_release(EngineHandle& h, std::vector<float>& out) {
  for (int n : {0, 21, 45, 60, 69, 100, 127}) h.note_on(n, 127);
  for (int cc : {1, 7, 11, 20, 21, 22, 23, 24, 25, 26}) midi(*h, 0xB0, static_cast<int16_t>(cc), 127);
  midi(*h, 0xE0, 0, 0);
  out = h.play(8000);
  for (int n : {0, 21, 45, 60, 69, 100, 127}) h.note_off(n);
  const std::vector<float> tail = h.play(8000);
  out.insert(out.end(), tail.begin(), tail.end());
}

TEST(HostilePatch, AllBytesFF) {
  EngineHandle h;
  // With every bit set, each float in the record is a NaN and each signed integer is -1.
  std::memset(&h.patch(), 0xFF, sizeof(Patch));
  Patch copy;
  std::memcpy(&copy, &h.patch(), sizeof copy);
  recompute(*h, UPD_ALL);
  std::vector<float> out;
  play_chord_and_release(h, out);
  EXPECT_TRUE(all_finite(out));
  // The controllers wrote their fields; everything else keeps its bytes.
  EXPECT_EQ(std::memcmp(&copy.env, &h.patch().env, sizeof copy.env), 0);
  // Compared as bytes because a NaN is unequal to itself, so a float comparison would fail even on
  // an untouched field.
  EXPECT_EQ(std::memcmp(&copy.echo_time, &h.patch().echo_time, sizeof(float)), 0);
}

TEST(HostilePatch, NotANumberInEveryFloat) {
  EngineHandle h(48000.0f, 256, 2);
  Patch& p = h.patch();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float* f : {&p.sub_tune, &p.mod_x, &p.mod_y, &p.flt_hp, &p.flt_lp, &p.chr_freq, &p.chr_depth, &p.echo_level,
                   &p.echo_time, &p.lfo_freq, &p.form.vol})
    *f = nan;
  for (float& f : p.form.prm) f = nan;
  recompute(*h, UPD_ALL);
  std::vector<float> out;
  play_chord_and_release(h, out);
  EXPECT_TRUE(all_finite(out));
}

TEST(HostilePatch, HugeAndNegativeValues) {
  EngineHandle h;
  Patch& p = h.patch();
  p.echo_time = 1.0e30f;
  p.echo_level = 1.0e30f;
  p.chr_depth = 1.0e30f;
  p.chr_freq = -1.0e30f;
  p.lfo_freq = 1.0e30f;
  p.sub_tune = -1.0e30f;
  p.flt_hp = 1.0e30f;
  p.flt_lp = -1.0e30f;
  p.mod_amp = -128;
  p.lfo_amp = p.lfo_pch = p.lfo_lpf = -128;
  p.env_key = 127;
  p.env_vel = -128;
  for (EnvShape& s : p.env) {
    // The smallest int32_t has no positive counterpart and overflows when multiplied, so the times
    // have to be limited before any arithmetic on them.
    for (int32_t& t : s.tx) t = std::numeric_limits<int32_t>::min();
    for (int i = 2; i < 7; ++i) s.lx[i] = -128;
  }
  p.env[0].tx[4] = std::numeric_limits<int32_t>::max();
  recompute(*h, UPD_ALL);
  // The longest line is 300 ms: 44100 × 0.3 = 13230 samples, whatever time the patch asks for.
  EXPECT_LE(h->echo.len, 13230);
  std::vector<float> out;
  play_chord_and_release(h, out);
  EXPECT_TRUE(all_finite(out));
}

}  // namespace
