// Change propagation: the sub-oscillator and LFO values, the delay lines, and the
// rate-dependent block when the oversampling changes without a preparation.
#include <cmath>
#include <cstring>

#include "engine_fixture.h"

namespace {

TEST(RecomputeSub, TableLevelsAndRatio) {
  EngineHandle h;
  struct Case {
    int8_t sub_mix;
    float sub_tune;
    uint8_t gain;
    int table;  // 0 main, 1 mod, 2 lfo
    float main_lvl, sub_lvl, sub_ratio;
  };
  // Levels share out gain / 100: mix 60 at gain 200 gives 2 × 0.4 = 0.8 and 2 × 0.6 = 1.2. A
  // negative mix with a positive tune keeps its sign, so -40 gives 1.4 and -0.4; on the LFO table
  // its size counts, giving 0.6 and 0.4.
  const Case cases[] = {
      {0, 0.0f, 100, 0, 0.5f, 0.5f, 1.0f},        {0, 50.0f, 100, 0, 0.5f, 0.5f, 1.5f},
      {-40, 12.0f, 100, 1, 1.4f, -0.4f, 1.12f},   {-40, -100.0f, 100, 2, 0.6f, 0.4f, 0.5f},
      {60, 100.0f, 200, 1, 0.8f, 1.2f, 2.0f},     {-40, NAN, 100, 2, 0.6f, 0.4f, 1.0f},
      {10, 1.0e30f, 100, 1, 0.9f, 0.1f, 2.0f},
  };
  for (const Case& c : cases) {
    Patch& p = h.patch();
    p.sub_mix = c.sub_mix;
    p.sub_tune = c.sub_tune;
    p.gain = c.gain;
    recompute(*h, UPD_SUB);
    SCOPED_TRACE(testing::Message() << int{c.sub_mix} << " " << c.sub_tune);
    float** const tables[] = {h->tbl_main, h->tbl_mod, h->tbl_lfo};
    EXPECT_EQ(h->sub_tbl, tables[c.table]);
    EXPECT_NEAR(h->main_lvl, c.main_lvl, 1e-6f);
    EXPECT_NEAR(h->sub_lvl, c.sub_lvl, 1e-6f);
    // The ratio is 1 + tune / 100 for positive tunes, so 12 gives 1.12, and it stops at 2 for
    // 1e30. At -100 it is 0.5, and a NaN gives 1, the same as no detuning.
    EXPECT_NEAR(h->sub_ratio, c.sub_ratio, 1e-6f);
  }
}

TEST(RecomputeSub, LfoFormAloneRepointsANegativeMix) {
  EngineHandle h;
  h.patch().sub_mix = -40;
  h.patch().sub_tune = 12.0f;
  recompute(*h, UPD_SUB);
  EXPECT_EQ(h->sub_tbl, h->tbl_mod);
  // The LFO form update points a negative mix at the LFO tables without regard to the tune, which
  // at 12 had chosen the modulation tables. The outcome therefore depends on which of the two
  // updates ran last.
  recompute(*h, UPD_LFO_FORM);
  EXPECT_EQ(h->sub_tbl, h->tbl_lfo);
  recompute(*h, UPD_SUB);
  EXPECT_EQ(h->sub_tbl, h->tbl_mod);
}

TEST(LfoDepth, SettingScaleAndWheel) {
  struct Case {
    int8_t v;
    float k, w, depth;
  };
  // The wheel w moves the depth from the setting towards three times the setting, held to 1 in
  // size. For 50 and w = 0.01 that is 0.5 + 0.01 × (1 - 0.5) = 0.505. A setting of 0 gives -k, and
  // with w = 0 even -128 passes as -1.28.
  for (const Case c : {Case{0, 0.01f, 0.01f, -0.01f}, Case{10, 0.01f, 0.01f, 0.102f}, Case{50, 0.01f, 0.01f, 0.505f},
                       Case{100, 0.01f, 0.01f, 1.0f}, Case{0, 0.001f, 0.01f, -0.001f}, Case{20, 0.01f, 1.0f, 0.6f},
                       Case{-50, 0.01f, 1.0f, -1.0f}, Case{-128, 0.01f, 0.0f, -1.28f}})
    EXPECT_NEAR(lfo_depth(c.v, c.k, c.w), c.depth, 1e-6f) << int{c.v} << " " << c.w;
}

TEST(RecomputeLfo, StepAndSelectorName) {
  EngineHandle h;
  Patch& p = h.patch();
  p.lfo_freq = 0.0f;
  recompute(*h, UPD_LFO);
  EXPECT_EQ(h->lfo_step, 0.0f);
  p.lfo_freq = 5.0f;
  recompute(*h, UPD_LFO);
  // The step is in table samples per engine sample. 3209 is the length of the table of note 33 at
  // 44100 Hz, so 5 Hz moves about 0.364 samples at a time.
  EXPECT_FLOAT_EQ(h->lfo_step, 3209.0f * 5.0f / 44100.0f);
  p.lfo_freq = NAN;
  recompute(*h, UPD_LFO);
  EXPECT_EQ(h->lfo_step, 0.0f);

  struct Form {
    int8_t lfo_form;
    const char* name;
  };
  // The order matters: form 6 is unknown and must come straight after form 5, because its check
  // expects the modulation table left by that case.
  for (const Form f : {Form{0, "Sin"}, Form{3, "Square"}, Form{4, "Main"}, Form{5, "Mod."}, Form{6, nullptr}}) {
    p.lfo_form = f.lfo_form;
    recompute(*h, UPD_LFO_FORM);
    if (f.name == nullptr) {
      EXPECT_EQ(h->panel.control_slots[kSlotLfoForm].text, nullptr);
      EXPECT_EQ(h->lfo_tbl, h->tbl_mod[33]);  // an unknown form keeps the table it had
    } else {
      EXPECT_STREQ(h->panel.control_slots[kSlotLfoForm].text, f.name);
    }
  }
  p.lfo_form = 4;
  recompute(*h, UPD_LFO_FORM);
  EXPECT_EQ(h->lfo_tbl, h->tbl_main[33]);
}

TEST(RecomputeEcho, LengthHeldToTheRecordsRange) {
  EngineHandle h;
  Patch& p = h.patch();
  struct Case {
    float time_ms, level;
    int32_t len;
    float held_level;
  };
  // Times are held to 300 ms, 13230 samples, and to no fewer than 2 samples, which is also what a
  // NaN or a negative time gives. Levels are held to 0 to 1, with NaN as 0.
  for (const Case c : {Case{0.0f, 0.3f, 2, 0.3f}, Case{100.0f, 0.5f, 4410, 0.5f}, Case{1.0e9f, 2.0f, 13230, 1.0f},
                       Case{-50.0f, NAN, 2, 0.0f}, Case{NAN, -1.0f, 2, 0.0f}, Case{INFINITY, 0.2f, 13230, 0.2f}}) {
    p.echo_time = c.time_ms;
    p.echo_level = c.level;
    recompute(*h, UPD_ECHO);
    EXPECT_EQ(h->echo.len, c.len) << c.time_ms;
    EXPECT_EQ(h->echo.level, c.held_level) << c.level;
    EXPECT_EQ(h->echo.feedback, c.held_level * 0.5f);
    EXPECT_NE(h->echo.buf, nullptr);
  }
  EXPECT_TRUE(std::isinf(p.echo_time));  // the record keeps its bytes
}

TEST(RecomputeChorus, SizesAtFortyFourPointOneKilohertz) {
  EngineHandle h;
  Patch& p = h.patch();
  p.chr_depth = 0.25f;
  recompute(*h, UPD_CHR);
  EXPECT_EQ(h->chorus.offset, 1);
  EXPECT_EQ(h->chorus.span, 23);
  EXPECT_EQ(h->chorus.buf_len, 882);
  EXPECT_EQ(h->chorus.sized_rate, 44100.0f);
  EXPECT_FLOAT_EQ(h->chorus.wet, 0.125f);
  // A NaN depth switches the chorus off just as 0 does.
  for (const float off : {0.0f, NAN}) {
    p.chr_depth = off;
    recompute(*h, UPD_CHR);
    EXPECT_EQ(h->chorus.sized_rate, 0.0f);
  }
  p.chr_depth = -7.0f;  // |depth| held to 1
  recompute(*h, UPD_CHR);
  EXPECT_EQ(h->chorus.depth, 1.0f);
  EXPECT_LE(h->chorus.span, h->chorus.buf_len);
}

TEST(RecomputeChorus, LineHoldsTheLargestSpanAtFortyEightKilohertz) {
  Chorus c{};
  c.base = 0.02f;
  c.depth = 20.0f;  // total held to 10 units, 20 ms
  c.rate_hz = 1.0f;
  setup_chorus(c, 48000.0f);
  EXPECT_EQ(c.buf_len, 960);
  // Span and buffer are both 48000 × 0.020 = 960, so the widest sweep fills the line without
  // running past it.
  EXPECT_EQ(c.span, 960);
}

TEST(RecomputeRate, DoubleOversamplingWithoutPreparation) {
  EngineHandle h(44100.0f, 512, 1);
  Patch& p = h.patch();
  p.echo_time = 20.0f;
  recompute(*h, UPD_ECHO);
  // Values from the single rate, kept to show that going to double and back restores them to the
  // bit.
  const float inc69 = h->tbl_inc[69];
  const float b0 = h->lpf.b0[0];
  const float v1 = h->vflt[3].a1[2];
  EXPECT_EQ(h->curve_len, 2205);

  p.oversampling = 2;
  recompute(*h, UPD_ALL);
  EXPECT_EQ(h->rate, 88200.0f);
  EXPECT_EQ(h->curve_len, 4410);
  // The first curve had room for only 2425 samples, so this change has to replace the buffer, and
  // the voices must be pointed at the new one.
  EXPECT_GE(h->curve_cap, 4410);
  EXPECT_EQ(h->tbl_inc[69], 2.0f);
  EXPECT_STREQ(h->panel.control_slots[kSlotOversampling].text, "x2");
  for (const Voice& v : h->voice) EXPECT_EQ(v.env[0].curve, h->curve.get());
  h.note_on(60);
  EXPECT_TRUE(all_finite(h.play(3000)));  // the voice's envelopes read the grown curve

  // Fills the line with a non-zero float pattern, so that samples surviving the change of rate
  // would be seen below.
  std::memset(h->echo.buf.get(), 0x3f, sizeof(float) * h->echo.len);
  p.oversampling = 1;
  recompute(*h, UPD_ALL);
  EXPECT_EQ(h->rate, 44100.0f);
  EXPECT_EQ(h->tbl_inc[69], inc69);
  EXPECT_EQ(h->curve_len, 2205);
  EXPECT_EQ(h->lpf.b0[0], b0);
  EXPECT_EQ(h->vflt[3].a1[2], v1);
  for (int32_t i = 0; i < h->echo.len; ++i) ASSERT_EQ(h->echo.buf[i], 0.0f);
}

// The filters' state belongs to the coefficients of the rate it was built at: a change of
// engine rate with notes sounding clears it, a recompute at the same rate keeps it.
TEST(RecomputeRate, FilterStateIsClearedWhenTheEngineRateChanges) {
  EngineHandle h;
  h.patch().reso = 200;
  recompute(*h, UPD_RESO);
  h.note_on(60);
  h.play(2000);
  // Non-zero history in all three filters. It is asserted before each change of rate, since
  // filters that were silent would pass the zero checks without having been cleared.
  auto sounding = [&] { return h->vflt[0].y1 != 0.0f && h->hpf.y1 != 0.0f && h->lpf.y1 != 0.0f; };
  ASSERT_TRUE(sounding());
  recompute(*h, UPD_ALL);
  EXPECT_TRUE(sounding());
  h.patch().oversampling = 2;
  recompute(*h, UPD_ALL);
  for (const Filter* f : {&h->vflt[0], &h->hpf, &h->lpf}) {
    EXPECT_EQ(f->y1, 0.0f);
    EXPECT_EQ(f->y2, 0.0f);
    EXPECT_EQ(f->x1, 0.0f);
  }
  h.play(2000);
  ASSERT_TRUE(sounding());
  // The second way to change the engine rate: oversampling stays at 2 and the host rate changes.
  prepare(*h, 96000.0f, 512);
  EXPECT_EQ(h->vflt[0].y1, 0.0f);
  EXPECT_EQ(h->hpf.y1, 0.0f);
}

TEST(RecomputeRate, OversamplingNames) {
  EngineHandle h;
  struct Case {
    int8_t mode;
    const char* name;
  };
  // Mode 3 has a name of its own yet runs at the host rate, and modes 0 and 4 have no name, so the
  // selector text is null.
  for (const Case c : {Case{0, nullptr}, Case{1, "x1"}, Case{3, "SCC"}, Case{4, nullptr}}) {
    h.patch().oversampling = c.mode;
    recompute(*h, UPD_ALL);
    const char* text = h->panel.control_slots[kSlotOversampling].text;
    if (c.name == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      EXPECT_STREQ(text, c.name);
    }
    EXPECT_EQ(h->rate, 44100.0f);  // every value other than 2 plays at the host rate
  }
}

}  // namespace

// A wave store keeps its contents when it would be built again from the same inputs, and
// is built whenever an input differs, also back to inputs it held two builds ago.
TEST(RecomputeForm, SameInputsKeepTheStoreAndOthersRebuildIt) {
  EngineHandle h;
  const size_t bytes = static_cast<size_t>(h->store_len) * sizeof(float);
  Patch& p = h.patch();
  const Form first = p.form;
  // A copy, because the store's contents change with the next build and the pointer alone would
  // show the new wave.
  const std::vector<float> built(h->store_main.get(), h->store_main.get() + h->store_len);

  const uint32_t gen = h->store_gen[0];
  recompute(*h, UPD_ALL);
  EXPECT_EQ(h->store_gen[0], gen);  // nothing rebuilt, nothing to copy

  // Steps to another type within 1 to 5: 1 becomes 2, and 5 becomes 1.
  p.form.type = static_cast<int8_t>(first.type % 5 + 1);
  recompute(*h, UPD_FORM);
  EXPECT_NE(h->store_gen[0], gen);
  EXPECT_NE(std::memcmp(h->store_main.get(), built.data(), bytes), 0);

  p.form = first;
  recompute(*h, UPD_FORM);
  // Going back is judged by the contents: the generation tells only that a build took place, not
  // which wave it made.
  EXPECT_EQ(std::memcmp(h->store_main.get(), built.data(), bytes), 0);

  // The taper and the mode are inputs too.
  const uint32_t before_anti = h->store_gen[0];
  p.anti = static_cast<int8_t>(p.anti + 1);
  recompute(*h, UPD_FORM);
  EXPECT_NE(h->store_gen[0], before_anti);
}
