/*
 * Drives set_param and get_param and compares three results: the field stored in the current
 * record, the 0…1 reading handed back and the display text. Tables carry the plain cases; the
 * tests around them cover the envelope switch, redraw marks, indices and values out of range, and
 * records filled with raw bytes. The later tests feed a reading back into set_param and expect the
 * stored value to survive. The fixture's engine holds the state, so a set stays in force for the
 * following steps of the same test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine_fixture.h"
#include "synth/plugin_core.h"
#include "synth/command.h"
#include "synth/param_map.h"

namespace {

using ParamMap = EngineTest;

struct RoundTrip {
  int index;
  float v;
  // A captureless lambda converts to this plain pointer, and widening to double lets int8_t, float
  // and int32_t fields share one table.
  double (*field)(const Patch&);
  double stored;
  float reading;  // get_param after the set
  const char* text;
};

#define FIELD(expr) [](const Patch& p) -> double { return static_cast<double>(expr); }

const RoundTrip kRoundTrips[] = {
    {0, 0.3f, FIELD(p.form.type), 3, 0.3f, "3"},
    {1, 0.5f, FIELD(p.anti), 50, 0.5f, "50"},
    {2, 0.5f, FIELD(p.form.prm[0]), 5, 0.5f, "5.00"},
    {3, 0.5f, FIELD(p.form.prm[1]), 5, 0.5f, "5.00"},
    {4, 0.5f, FIELD(p.form.prm[2]), 5, 0.5f, "5.00"},
    {5, 0.5f, FIELD(p.form.prm[3]), 5, 0.5f, "5.00"},
    {6, 0.5f, FIELD(p.form.prm[4]), 5, 0.5f, "5.00"},
    {7, 0.5f, FIELD(p.form.prm[5]), 5, 0.5f, "5.00"},
    {8, 1.0f, FIELD(p.form.prm[6]), 20, 1.0f, "20.00"},
    {9, 0.25f, FIELD(p.sub_mix), -50, 0.25f, "L050"},
    {9, 0.75f, FIELD(p.sub_mix), 50, 0.75f, "M050"},
    {9, 0.5f, FIELD(p.sub_mix), 0, 0.5f, "L000"},
    {10, 0.5f, FIELD(p.sub_tune), 0, 0.5f, "-0.0"},
    {10, 1.0f, FIELD(p.sub_tune), 100, 1.0f, "100.0"},
    {10, 0.0f, FIELD(p.sub_tune), -100, 0.0f, "-100.0"},
    {11, 0.5f, FIELD(p.mod_amp), 50, 0.5f, "50"},
    {12, 0.5f, FIELD(p.mod_time), 10, 9 * 0.05263158f, "10"},
    {12, 1.0f, FIELD(p.mod_time), 20, 1.0f, "20"},
    {13, 0.5f, FIELD(p.mod_x), 2.5, 0.5f, "2.50"},
    {14, 0.5f, FIELD(p.mod_y), 2.95f, 0.5f, "2.95"},
    {15, 0.3f, FIELD(p.lfo_form), 3, 0.3f, "Square"},
    {15, 1.0f, FIELD(p.lfo_form), 10, 1.0f, ""},
    {16, 0.5f, FIELD(p.lfo_freq), 5, 0.5f, "5.00"},
    {17, 0.75f, FIELD(p.lfo_amp), 50, 0.75f, "+050"},
    {18, 0.25f, FIELD(p.lfo_mod), -50, 0.25f, "-050"},
    {19, 0.5f, FIELD(p.lfo_pch), 0, 0.5f, "+000"},
    {20, 0.0f, FIELD(p.lfo_lpf), -100, 0.0f, "-100"},
    {21, 0.5f, FIELD(p.flt_hp), 382, 0.4996643f, "382"},
    {21, 1.0f, FIELD(p.flt_hp), 1500, 1.0f, "1500"},
    {22, 0.5f, FIELD(p.flt_lp), 3250, 0.5f, "3250"},
    {22, 0.0f, FIELD(p.flt_lp), 1000, 0.0f, "1000"},
    {23, 0.5f, FIELD(p.reso), 63, 0.4970501f, "63"},
    {23, 1.0f, FIELD(p.reso), 255, 1.0f, "255"},
    {24, 0.75f, FIELD(p.env_key), 50, 0.75f, "50"},
    {25, 0.0f, FIELD(p.env[0].lx[2]), 0, 0.0f, "0"},
    {26, 0.5f, FIELD(p.env[0].lx[3]), 50, 0.5f, "50"},
    {27, 1.0f, FIELD(p.env[0].lx[4]), 100, 1.0f, "100"},
    {28, 0.25f, FIELD(p.env[0].lx[5]), 25, 0.25f, "25"},
    {29, 0.1f, FIELD(p.env[0].lx[6]), 10, 0.1f, "10"},
    {30, 0.5f, FIELD(p.env[0].tx[0]), 250, 0.5f, "250"},
    {31, 1.0f, FIELD(p.env[0].tx[1]), 1000, 1.0f, "1000"},
    {32, 0.1f, FIELD(p.env[0].tx[2]), 10, 0.1f, "10"},
    {33, 1.0f, FIELD(p.env[0].tx[3]), 10000, 1.0f, "10000"},
    {34, 1.0f, FIELD(p.env[0].tx[4]), 1000, 1.0f, "1000"},
    {35, 0.5f, FIELD(p.chr_freq), 10.05f, 0.5f, "10.05"},
    {36, 0.5f, FIELD(p.chr_depth), 0.25, 0.5f, "0.25"},
    {37, 0.5f, FIELD(p.echo_level), 0.5, 0.5f, "50.0"},
    {38, 0.5f, FIELD(p.echo_time), 75, 0.5f, "75.0"},
    {39, 0.5f, FIELD(p.gain), 100, 0.5f, "100"},
    {39, 1.0f, FIELD(p.gain), 200, 1.0f, "200"},
    {40, 0.25f, FIELD(p.env_vel), -50, 0.25f, "-50"},
    {41, 0.2f, FIELD(p.oversampling), 2, 0.2f, "x2"},
    {41, 0.3f, FIELD(p.oversampling), 3, 0.3f, "SCC"},
    {41, 0.1f, FIELD(p.oversampling), 1, 0.1f, "x1"},
    {41, 0.0f, FIELD(p.oversampling), 0, 0.0f, ""},
};

TEST_F(ParamMap, SetGetAndDisplayOfEveryParameter) {
  // Rows may repeat an index, so coverage is tracked by parameter; one added without a row fails
  // the last loop.
  bool covered[kParamCount] = {};
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << "P" << c.index << " v=" << c.v);
    set_param(e(), c.index, c.v);
    EXPECT_FLOAT_EQ(static_cast<float>(c.field(cur())), static_cast<float>(c.stored));
    char text[kParamTextLen] = "stale";
    EXPECT_NEAR(get_param(e(), c.index, text), c.reading, 1e-6f);
    EXPECT_STREQ(text, c.text);
    covered[c.index] = true;
  }
  for (int i = 0; i < kParamCount; ++i) EXPECT_TRUE(covered[i]) << "P" << i;
}

TEST_F(ParamMap, ReadingsStatedExactlyStayExact) {
  char text[kParamTextLen];
  set_param(e(), 0, 0.3f);
  EXPECT_EQ(get_param(e(), 0, text), 0.3f);
  set_param(e(), 9, 0.5f);
  EXPECT_EQ(get_param(e(), 9, text), 0.5f);
  set_param(e(), 9, 0.25f);
  EXPECT_EQ(get_param(e(), 9, text), 0.25f);
  set_param(e(), 10, 0.5f);
  // -0.0 compares equal to 0.0, so only the sign bit shows what was stored; it is also why P10
  // displays "-0.0" at its centre.
  EXPECT_TRUE(std::signbit(cur().sub_tune));
  EXPECT_EQ(get_param(e(), 10, text), 0.5f);
  set_param(e(), 14, 0.5f);
  EXPECT_EQ(cur().mod_y, 2.95f);
  EXPECT_EQ(get_param(e(), 14, text), 0.5f);
}

// The level and time parameters act on whichever envelope is selected. An amplitude level spans 0
// to 100 and a pitch level −100 to 100, so the same 0.0 sent to P25 stores 0 before the switch and
// −100 after it.
TEST_F(ParamMap, PitchEnvelopeLevelsAreSignedAndTheReadoutsFollow) {
  set_param(e(), 25, 0.0f);
  EXPECT_EQ(cur().env[0].lx[2], 0);
  EXPECT_STREQ(e().panel.level_readout, "Level:A=+000");
  set_param(e(), 26, 0.5f);
  EXPECT_STREQ(e().panel.level_readout, "Level:H=+050");
  set_param(e(), 33, 1.0f);
  EXPECT_STREQ(e().panel.time_readout, "Time:S=+10000");
  set_param(e(), 30, 0.5f);
  EXPECT_STREQ(e().panel.time_readout, "Time:A=+00250");

  command(&core_, CMD_ENV_PITCH, MSG_LBUTTONUP);
  // Cleared after the command, so the mark checked below can only come from set_param.
  e().panel.panel_slots[kPanelLevelReadout].dirty = 0;
  set_param(e(), 25, 0.0f);
  EXPECT_EQ(cur().env[1].lx[2], -100);
  EXPECT_EQ(cur().env[0].lx[2], 0);
  EXPECT_STREQ(e().panel.level_readout, "Level:A=-100");
  EXPECT_EQ(e().panel.panel_slots[kPanelLevelReadout].dirty, 1);
  char text[kParamTextLen];
  EXPECT_EQ(get_param(e(), 25, text), 0.0f);
  EXPECT_STREQ(text, "-100");
  set_param(e(), 29, 1.0f);
  EXPECT_EQ(cur().env[1].lx[6], 100);
  EXPECT_STREQ(e().panel.level_readout, "Level:R=+100");
}

TEST_F(ParamMap, WaveParametersMarkTheWaveViewAndTypeUpdatesTheEditor) {
  for (int index = 0; index <= 8; ++index) {
    // Cleared on each pass, or a mark left by the previous index would satisfy the check.
    e().panel.panel_slots[kPanelWaveView].dirty = 0;
    set_param(e(), index, index == 0 ? 0.1f : 0.4f);
    EXPECT_EQ(e().panel.panel_slots[kPanelWaveView].dirty, 1) << index;
  }
  set_param(e(), 0, 0.4f);
  EXPECT_STREQ(e().panel.control_slots[kSlotFormType].text, "Sin-N");
  e().panel.panel_slots[kPanelWaveView].dirty = 0;
  set_param(e(), 9, 0.4f);
  EXPECT_EQ(e().panel.panel_slots[kPanelWaveView].dirty, 0);
}

TEST_F(ParamMap, IndicesOutsideTheMapDoNothing) {
  const Patch before = cur();
  // 42 is the first index past the last parameter. A set there is ignored, and a get returns 0 and
  // replaces the stale text with an empty one.
  for (int32_t index : {42, -1, 1000, INT32_MIN, INT32_MAX}) {
    set_param(e(), index, 0.7f);
    char text[kParamTextLen] = "stale";
    EXPECT_EQ(get_param(e(), index, text), 0.0f) << index;
    EXPECT_STREQ(text, "") << index;
  }
  EXPECT_TRUE(same_bytes(cur(), before));
}

// Hosts may send anything: each value outside 0…1 stores what its nearest end stores.
TEST_F(ParamMap, HostValuesOutsideTheRangeAreHeldToIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN has no nearest end; it counts as 0, whatever its sign bit.
  const struct {
    float sent;
    float held;
  } cases[] = {{-0.5f, 0.0f}, {-inf, 0.0f}, {nan, 0.0f}, {-nan, 0.0f}, {1.5f, 1.0f}, {1e30f, 1.0f}, {inf, 1.0f}};
  const Patch start = cur();
  for (int index = 0; index < kParamCount; ++index) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "P" << index << " sent " << c.sent);
      // Both sets start from the same record, so a byte difference can only come from the value
      // sent, not from an earlier index or case.
      cur() = start;
      set_param(e(), index, c.held);
      const Patch expected = cur();
      cur() = start;
      set_param(e(), index, c.sent);
      EXPECT_TRUE(same_bytes(cur(), expected));
    }
  }
}

// Records from outside (chunks, files) can hold any bytes: readings stay within 0…1 and
// texts within their room.
TEST_F(ParamMap, HostileFieldsReadSafely) {
  // As int8_t these bytes are −1, 127 and −128; the last two lie beyond the ±100 of the signed
  // fields.
  const unsigned char fills[] = {0xFF, 0x7F, 0x80};
  for (unsigned char fill : fills) {
    Patch& p = cur();
    std::memset(&p, fill, sizeof p);
    // The corners follow a square law, whose inverse is a root: flt_lp far below 1000 puts a
    // negative number under it, while flt_hp brings NaN or a huge value.
    p.flt_hp = fill == 0xFF ? std::numeric_limits<float>::quiet_NaN() : 3e38f;
    p.flt_lp = -3e38f;
    p.echo_level = std::numeric_limits<float>::infinity();
    const SynthEngine& ce = e();
    for (int index = 0; index < kParamCount; ++index) {
      // The 16 bytes past kParamTextLen are guards: get_param must end its text before them and
      // leave each # in place.
      char text[kParamTextLen + 16];
      std::memset(text, '#', sizeof text);
      const float v = get_param(ce, index, text);
      // Comparisons with NaN are false, so a NaN reading fails here too.
      EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "P" << index << " fill " << int(fill) << " gave " << v;
      EXPECT_NE(std::memchr(text, 0, kParamTextLen), nullptr) << "P" << index;
      for (int i = kParamTextLen; i < kParamTextLen + 16; ++i) EXPECT_EQ(text[i], '#') << "P" << index;
    }
  }
  // Put a sane record back for the tear-down.
  cur() = e().bank[1];
}

// Hosts read a value and write it back (session load, automation recording). For every
// stepped field and every value it can take, that write-back stores the same value again.
struct Stepped {
  int index;
  int lo, hi;
  void (*put)(Patch&, int);
  int (*take)(const Patch&);
};

#define STEP(expr, type)                                                        \
  [](Patch& p, int k) { expr = static_cast<type>(k); }, [](const Patch& p) { \
    return static_cast<int>(expr);                                              \
  }

// Both bounds are inclusive, and the filter corners, though floats, are walked in whole hertz. P25
// and P29 use the amplitude envelope's range; pitch levels have their own test below.
const Stepped kStepped[] = {
    {0, 0, 10, STEP(p.form.type, int8_t)},        {1, 0, 100, STEP(p.anti, int8_t)},
    {9, -100, 100, STEP(p.sub_mix, int8_t)},      {11, 0, 100, STEP(p.mod_amp, int8_t)},
    {12, 1, 20, STEP(p.mod_time, int8_t)},        {15, 0, 10, STEP(p.lfo_form, int8_t)},
    {17, -100, 100, STEP(p.lfo_amp, int8_t)},     {18, -100, 100, STEP(p.lfo_mod, int8_t)},
    {19, -100, 100, STEP(p.lfo_pch, int8_t)},     {20, -100, 100, STEP(p.lfo_lpf, int8_t)},
    {21, 10, 1500, STEP(p.flt_hp, float)},        {22, 1000, 10000, STEP(p.flt_lp, float)},
    {23, 0, 255, STEP(p.reso, uint8_t)},          {24, -100, 100, STEP(p.env_key, int8_t)},
    {25, 0, 100, STEP(p.env[0].lx[2], int8_t)},   {29, 0, 100, STEP(p.env[0].lx[6], int8_t)},
    {30, 0, 1000, STEP(p.env[0].tx[0], int32_t)}, {33, 0, 10000, STEP(p.env[0].tx[3], int32_t)},
    {34, 0, 1000, STEP(p.env[0].tx[4], int32_t)}, {39, 0, 200, STEP(p.gain, uint8_t)},
    {40, -100, 100, STEP(p.env_vel, int8_t)},     {41, 0, 10, STEP(p.oversampling, int8_t)},
};

TEST_F(ParamMap, WritingBackAReadingKeepsEverySteppedValue) {
  for (const Stepped& s : kStepped) {
    int drops = 0;
    for (int k = s.lo; k <= s.hi; ++k) {
      s.put(cur(), k);
      char text[kParamTextLen];
      // The reading is a float and the store truncates, so a product slightly too low would lose a
      // step: 10 in P12 reads as 9/19, and 1 + 19 × that must not come out as 9.9999 and store 9.
      set_param(e(), s.index, get_param(e(), s.index, text));
      if (s.take(cur()) != k && ++drops <= 3) ADD_FAILURE() << "P" << s.index << ": " << k << " became " << s.take(cur());
    }
  }
}

TEST_F(ParamMap, WritingBackPitchLevelsKeepsThem) {
  // Without this switch P27 would read and write env[0], and the check on env[1] would hold
  // without testing anything.
  command(&core_, CMD_ENV_PITCH, MSG_LBUTTONUP);
  for (int k = -100; k <= 100; ++k) {
    cur().env[1].lx[4] = static_cast<int8_t>(k);
    char text[kParamTextLen];
    set_param(e(), 27, get_param(e(), 27, text));
    ASSERT_EQ(cur().env[1].lx[4], k);
  }
}

TEST_F(ParamMap, WritingBackModYKeepsIt) {
  for (int i = 0; i <= 1000; ++i) {
    const float v = i / 1000.0f;
    set_param(e(), 14, v);
    // The reference is the float stored by the first set, not v: the mapping may round once, but
    // its own reading must then give back the same float.
    const float stored = cur().mod_y;
    char text[kParamTextLen];
    set_param(e(), 14, get_param(e(), 14, text));
    ASSERT_EQ(cur().mod_y, stored) << v;
  }
}

TEST(ParamNames, IdentityAndTheHostNamesOfTheParameters) {
  const NameTable& n = synth_names();
  EXPECT_STREQ(n.effect_name, "zin047(Halvern)");
  EXPECT_STREQ(n.vendor, "Quillonia");
  EXPECT_STREQ(n.product, "Halvern");
  const struct {
    int index;
    const char* name;
    const char* label;
  } cases[] = {
      {0, "Level", "[%]"},    {1, "Times", ""},      {2, "X", ""},          {4, "HPF", "[Hz]"},
      {6, "Freq.", "[Hz]"},   {8, "Type", ""},       {9, "Window", "[%]"},  {10, "Param.1", ""},
      {16, "Param.7", ""},    {17, "Type", ""},      {19, "Sustain", ""},   {21, "Attack", ""},
      {22, "End", ""},        {23, "Gain", "[%]"},   {24, "Form", "[%]"},   {25, "Amp.", "[%]"},
      {26, "Mod.", "[%]"},    {27, "", ""},          {41, "", ""},
  };
  // Texts lie in pairs, name then label: index 4 uses entries 8 and 9, "HPF" and "[Hz]". Unnamed
  // parameters hold empty strings, not null.
  for (const auto& c : cases) {
    EXPECT_STREQ(n.param_texts[2 * c.index], c.name) << c.index;
    EXPECT_STREQ(n.param_texts[2 * c.index + 1], c.label) << c.index;
  }
  for (int i = 0; i < 2 * kParamCount; ++i) EXPECT_NE(n.param_texts[i], nullptr) << i;
}

}  // namespace
