#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <limits>
#include <vector>

#include "patch/patch.h"
#include "tone/wave_builder.h"
#include "wave_layout.h"

namespace {

Form make_form(int8_t type, std::initializer_list<float> prm, int8_t num = 1, float vol = 1.0f) {
  Form f{};
  f.type = type;
  f.num = num;
  f.vol = vol;
  int i = 0;
  for (float v : prm) f.prm[i++] = v;
  return f;
}

std::vector<float> rendered(const Form& form, int32_t len) {
  std::vector<float> t(static_cast<size_t>(len), 0.0f);
  render_form(form, len, t.data());
  return t;
}

float max_of(const float* t, int32_t n) { return *std::max_element(t, t + n); }
float min_of(const float* t, int32_t n) { return *std::min_element(t, t + n); }

// The layouts of the two common host rates, with the lengths and store size they must give.
struct LayoutCase {
  float fs;
  int32_t len21, len33, len69, len108, store_len;
};
constexpr LayoutCase kLayouts[] = {{44100.0f, 6416, 3209, 402, 44, 18532},
                                   {48000.0f, 6983, 3492, 438, 47, 20157}};

TEST(WaveSet, SineOfPeak095WithOneCycleInEveryTable) {
  for (const LayoutCase& c : kLayouts) {
    WaveLayout w(c.fs);
    ASSERT_EQ(w.e().tbl_len[21], c.len21);
    ASSERT_EQ(w.e().tbl_len[33], c.len33);
    ASSERT_EQ(w.e().tbl_len[69], c.len69);
    ASSERT_EQ(w.e().tbl_len[108], c.len108);
    ASSERT_EQ(w.e().store_len, c.store_len);
    build_wave_set(w.e(), make_form(FORM_SIN, {1, 0}), w.dest.data());
    for (int r : kRepresentative) {
      const int32_t len = w.e().tbl_len[r];
      const float* t = w.dest_table(r);
      EXPECT_NEAR(max_of(t, len), 0.95f, 1e-6f) << "note " << r;
      EXPECT_NEAR(min_of(t, len), -0.95f, 1e-6f) << "note " << r;
      // One cycle over the whole table: sin(2π i / len), up to the sampled peak's shortfall.
      for (int32_t i = 0; i < len; ++i) {
        ASSERT_NEAR(t[i], 0.95 * std::sin(2.0 * std::numbers::pi * i / len), 0.95 * (1.0 - std::cos(std::numbers::pi / len)) + 1e-5)
            << "note " << r << " sample " << i;
      }
    }
  }
}

TEST(WaveSet, EverySampleOfTheDestinationIsRewritten) {
  for (const LayoutCase& c : kLayouts) {
    WaveLayout w(c.fs);
    const float sentinel = 12345.0f;
    std::fill(w.dest.begin(), w.dest.end(), sentinel);
    build_wave_set(w.e(), make_form(FORM_SIN, {1, 0}), w.dest.data());
    EXPECT_EQ(std::count(w.dest.begin(), w.dest.end(), sentinel), 0);
    // The tables at the store's end, notes 107 and 108, are full sines too.
    for (int r : {107, 108}) EXPECT_NEAR(max_of(w.dest_table(r), w.e().tbl_len[r]), 0.95f, 1e-6f);
    EXPECT_EQ(w.offset(108) + w.e().tbl_len[108], w.e().store_len);

    // A form that renders nothing gives zeros, which normalisation keeps at zero.
    std::fill(w.dest.begin(), w.dest.end(), sentinel);
    build_wave_set(w.e(), make_form(0, {1, 1, 1}), w.dest.data());
    EXPECT_EQ(std::count(w.dest.begin(), w.dest.end(), 0.0f), static_cast<long>(w.dest.size()));
  }
}

TEST(WaveSet, MissingStoresBuildNothing) {
  WaveLayout w(44100.0f);
  std::fill(w.dest.begin(), w.dest.end(), 7.0f);
  w.e().store_work = nullptr;
  build_wave_set(w.e(), make_form(FORM_SIN, {1, 0}), w.dest.data());
  EXPECT_EQ(std::count(w.dest.begin(), w.dest.end(), 7.0f), static_cast<long>(w.dest.size()));
  w.e().store_work = w.work.data();
  build_wave_set(w.e(), make_form(FORM_SIN, {1, 0}), nullptr);  // no destination: no crash
}

// A ramp {1, 0, …} starts every segment at 0 and rises by 1/n per sample.
TEST(RenderForm, SegmentsCoverTheTableWithTheRemainderInTheLast) {
  const Form ramp = make_form(FORM_RECT, {1, 0, 0, 0, 0, 0, 0}, 3);
  std::vector<float> t = rendered(ramp, 44);
  const int starts[] = {0, 14, 28};
  const int lengths[] = {14, 14, 16};
  for (int k = 0; k < 3; ++k) {
    const float step = 1.0f / static_cast<float>(lengths[k]);
    for (int j = 0; j < lengths[k]; ++j)
      EXPECT_EQ(t[starts[k] + j], static_cast<float>(j) * step) << "segment " << k << " sample " << j;
  }
}

TEST(RenderForm, SegmentCountRules) {
  struct Case {
    int8_t num;
    int segments;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {-5, 5}, {30, 30}, {100, 30}, {-128, 30}, {127, 30}};
  for (const Case& c : cases) {
    const int32_t len = 600;
    std::vector<float> t = rendered(make_form(FORM_RECT, {1, 0, 0, 0, 0, 0, 0}, c.num), len);
    // Each segment's ramp starts at exactly 0, nowhere else.
    EXPECT_EQ(std::count(t.begin(), t.end(), 0.0f), c.segments) << "num " << int{c.num};
    EXPECT_EQ(t[(c.segments - 1) * (len / c.segments)], 0.0f);  // the last segment's start
  }
}

TEST(RenderForm, RectShapes) {
  const int32_t len = 100;
  // Triangle: up over 50 samples, down over 50.
  std::vector<float> tri = rendered(make_form(FORM_RECT, {1, 0, 1, 0, 0, 0, 0}), len);
  for (int j = 0; j < 50; ++j) {
    EXPECT_EQ(tri[j], j * (1.0f / 50.0f));
    EXPECT_EQ(tri[50 + j], 1.0f - j * (1.0f / 50.0f));
  }
  normalise_table(len, tri.data());
  EXPECT_EQ(tri[0], -0.95f);
  EXPECT_EQ(tri[50], 0.95f);

  // Square: 50 high, 50 low.
  std::vector<float> sq = rendered(make_form(FORM_RECT, {0, 1, 0, 0, 0, 1, 0}), len);
  for (int j = 0; j < 50; ++j) {
    EXPECT_EQ(sq[j], 1.0f);
    EXPECT_EQ(sq[50 + j], -1.0f);
  }

  // Rising ramp over all samples, normalised from 0 … 1 to −0.95 … +0.95.
  std::vector<float> ramp = rendered(make_form(FORM_RECT, {1, 0, 0, 0, 0, 0, 0}), len);
  EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
  normalise_table(len, ramp.data());
  EXPECT_EQ(ramp[0], -0.95f);
  EXPECT_NEAR(ramp[99], 0.95f, 1e-6f);

  // Three parts of truncate(33.3…) = 33 samples leave one sample, which holds the last value.
  std::vector<float> held = rendered(make_form(FORM_RECT, {1, 1, 1, 0, 0, 0, 0}), len);
  EXPECT_EQ(held[98], 1.0f - 32 * (1.0f / 33.0f));
  EXPECT_EQ(held[99], held[98]);

  // prm[6] ≠ 0: the leftover rises from −1 towards 0.
  std::vector<float> rise = rendered(make_form(FORM_RECT, {0, 1, 0, 0, 0, 0, 1}), len);
  EXPECT_EQ(rise[50], -1.0f);
  EXPECT_EQ(rise[99], 49 * (1.0f / 50.0f) - 1.0f);

  // Parts 0 to 5 too short to write anything and prm[6] = 0: the segment holds 0.
  std::vector<float> none = rendered(make_form(FORM_RECT, {1, 1, 1, 1, 1, 1, 0}), 5);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0.0f), 5);
}

TEST(RenderForm, Rect2EdgesAreRaisedCosines) {
  std::vector<float> t = rendered(make_form(FORM_RECT2, {1, 1, 1, 1, 1, 1, 1}, 1), 70);
  // Seven parts of 10 samples: rise, high, fall, rest, fall below, low, rise to 0.
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_NEAR(t[5], 0.5f, 1e-6f);
  EXPECT_EQ(t[10], 1.0f);
  EXPECT_EQ(t[20], 1.0f);
  EXPECT_NEAR(t[25], 0.5f, 1e-6f);
  EXPECT_EQ(t[30], 0.0f);
  EXPECT_EQ(t[40], 0.0f);
  EXPECT_NEAR(t[45], -0.5f, 1e-6f);
  EXPECT_EQ(t[50], -1.0f);
  EXPECT_EQ(t[60], -1.0f);
  EXPECT_NEAR(t[65], -0.5f, 1e-6f);
  // With all seven parameters 0 the segment is silent.
  std::vector<float> silent = rendered(make_form(FORM_RECT2, {0, 0, 0, 0, 0, 0, 0}), 70);
  EXPECT_EQ(std::count(silent.begin(), silent.end(), 0.0f), 70);
}

TEST(RenderForm, SinNAddsSinesOfAmplitudeOneOverCount) {
  const int32_t len = 400;
  // prm[2] = 2.5: two sines (1 and 3 cycles) of amplitude 0.4.
  std::vector<float> t = rendered(make_form(FORM_SIN_N, {1, 2, 2.5f}), len);
  for (int i = 0; i < len; ++i) {
    const double x = 2.0 * std::numbers::pi * i / len;
    ASSERT_NEAR(t[i], 0.4 * (std::sin(x) + std::sin(3 * x)), 1e-5) << i;
  }
  // prm[2] = 0: one sine of amplitude 1; negative: silent.
  std::vector<float> one = rendered(make_form(FORM_SIN_N, {1, 2, 0}), len);
  EXPECT_NEAR(one[100], 1.0f, 1e-6f);
  std::vector<float> silent = rendered(make_form(FORM_SIN_N, {1, 2, -1}), len);
  EXPECT_EQ(std::count(silent.begin(), silent.end(), 0.0f), len);
}

TEST(RenderForm, SinXHoldsStepsMeasuredOnTheWholeTable) {
  const int32_t len = 402;
  for (int8_t num : {1, 3}) {
    std::vector<float> t = rendered(make_form(FORM_SIN_X, {1, 10}, num), len);
    const int32_t step = 40 + 1;  // truncate(402 × 10 × 0.01) + 1
    const int32_t seg = len / num;
    for (int32_t i = 0; i < seg; ++i) {
      const int32_t first = i - i % step;
      EXPECT_EQ(t[i], t[first]) << "num " << int{num} << " sample " << i;
    }
    EXPECT_NE(t[step], t[step - 1]);
  }
}

TEST(RenderForm, PhaseModulatedSine) {
  const int32_t len = 256;
  std::vector<float> plain = rendered(make_form(FORM_SIN, {3, 0}), len);
  for (int i = 0; i < len; ++i) ASSERT_NEAR(plain[i], std::sin(2.0 * std::numbers::pi * i / len), 1e-5);
  std::vector<float> pm = rendered(make_form(FORM_SIN, {3, 0.25f}), len);
  for (int i = 0; i < len; ++i) {
    const double x = 2.0 * std::numbers::pi * i / len;
    ASSERT_NEAR(pm[i], std::sin(x + std::sin(3 * x) * 2.0 * std::numbers::pi * 0.25), 1e-4);
  }
}

TEST(TaperTable, FadesAntiHalfPercentAtEachEnd) {
  struct Case {
    int8_t anti;
    int32_t faded;
  };
  const Case cases[] = {{20, 40}, {0, 0}, {-20, 0}, {1, 2}};
  for (const Case& c : cases) {
    std::vector<float> t(402, 1.0f);
    taper_table(402, t.data(), c.anti);
    const auto untouched = std::count(t.begin(), t.end(), 1.0f);
    EXPECT_EQ(untouched, 402 - 2 * c.faded) << "anti " << int{c.anti};
    if (c.faded > 0) {
      EXPECT_EQ(t[0], 0.0f);
      EXPECT_EQ(t[401], 0.0f);
      EXPECT_LT(t[c.faded - 1], 1.0f);
      EXPECT_EQ(t[c.faded], 1.0f);
      EXPECT_EQ(t[401 - c.faded], 1.0f);
    }
  }
  // The largest fade overlaps in the middle of a short table but stays inside it.
  std::vector<float> t(10, 1.0f);
  taper_table(10, t.data(), 127);
}

TEST(QuantiseTable, SccBlocksOf402Samples) {
  std::vector<float> t(402);
  for (int i = 0; i < 402; ++i) t[i] = std::sin(0.05f * i) * 0.9f;
  const std::vector<float> before = t;
  quantise_table(402, t.data());
  int blocks = 0;
  for (int first = 0; first < 402; first += 12, ++blocks) {
    const float v = std::trunc(before[first] * 127.0f) * 0.007874016f;
    for (int i = first; i < std::min(first + 12, 402); ++i) ASSERT_EQ(t[i], v) << i;
  }
  EXPECT_EQ(blocks, 34);  // 33 blocks of 12 and a last block of 6

  // Below 32 samples every sample is a block of its own.
  std::vector<float> shortt(20);
  for (int i = 0; i < 20; ++i) shortt[i] = 0.049f * i;
  quantise_table(20, shortt.data());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(shortt[i], std::trunc(0.049f * i * 127.0f) * 0.007874016f);
}

TEST(WaveSet, SccModeQuantisesEveryTable) {
  WaveLayout w(44100.0f);
  w.patch.oversampling = 3;
  build_wave_set(w.e(), make_form(FORM_SIN, {1, 0}), w.dest.data());
  const float* t = w.dest_table(69);
  for (int i = 0; i < 402; ++i) EXPECT_EQ(t[i], t[i - i % 12]);
}

TEST(NormaliseTable, SpansExactly095) {
  std::vector<float> one_sided = {0.0f, 0.5f, 1.0f, 0.25f};
  normalise_table(4, one_sided.data());
  EXPECT_EQ(one_sided[0], -0.95f);
  EXPECT_EQ(one_sided[2], 0.95f);
  std::vector<float> zeros(8, 0.0f);
  normalise_table(8, zeros.data());
  EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0.0f), 8);
  // Extremes near the float limit still normalise instead of collapsing to 0.
  std::vector<float> huge = {3.0e38f, -3.0e38f, 0.0f};
  normalise_table(3, huge.data());
  EXPECT_NEAR(huge[0], 0.95f, 1e-6f);
  EXPECT_NEAR(huge[1], -0.95f, 1e-6f);
  // Samples of denormal size, where 0.95 / half overflows.
  std::vector<float> tiny = {1.0e-40f, -1.0e-40f, 0.0f};
  normalise_table(3, tiny.data());
  EXPECT_NEAR(tiny[0], 0.95f, 1e-6f);
  EXPECT_NEAR(tiny[1], -0.95f, 1e-6f);
}

// A table as its steps make it on their own: rendered (scaled by the gain), faded,
// quantised in "SCC" mode and normalised, the extremes found over the whole table.
std::vector<float> table_by_steps(const Form& form, int32_t len, int8_t anti, bool scc) {
  std::vector<float> t = rendered(form, len);
  taper_table(len, t.data(), anti);
  if (scc) quantise_table(len, t.data());
  normalise_table(len, t.data());
  return t;
}

bool same_bits(const float* a, const float* b, int32_t n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

// The builder finds each table's extremes while the samples are made (a run of equal
// samples or a ramp seen by its ends, the faded ends after the fade) and keeps the fades'
// weights: every table must still be what its steps give on their own, whatever the gain
// (signed zeros, one that overflows, infinite, not a number), the segments and the fade.
TEST(WaveSet, EveryTableIsWhatItsStepsGive) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Form forms[] = {
      make_form(FORM_RECT, {1, 1, 1, 0.5f, 1, 1, 0.5f}), make_form(FORM_RECT, {0, 0, 2, 0, 1, 0, 0}),
      make_form(FORM_RECT, {0, 0, 0, 0, 0, 0, 1}),       make_form(FORM_RECT, {3, 0, 0, 1, 0, 0, 0}),
      make_form(FORM_SIN_X, {1, 5}),                     make_form(FORM_SIN_X, {2.5f, 0}),
      make_form(FORM_SIN_X, {0.3f, 20}),                 make_form(FORM_RECT2, {1, 1, 1, 0.5f, 1, 1, 0.5f}),
      make_form(FORM_SIN, {3, 0.5f}),
  };
  const float gains[] = {1.0f, -0.7f, 0.0f, -0.0f, 3.0e38f, inf, nan, 1.0e-40f};
  WaveLayout w(8000.0f);
  for (Form f : forms) {
    for (float vol : gains) {
      for (int8_t num : {1, 7}) {
        for (int8_t anti : {10, 127}) {
          for (bool scc : {false, true}) {
            f.vol = vol;
            f.num = num;
            w.patch.anti = anti;
            w.patch.oversampling = static_cast<int8_t>(scc ? 3 : 1);
            build_wave_set(w.e(), f, w.dest.data());
            for (int r : kRepresentative) {
              const int32_t len = w.e().tbl_len[r];
              ASSERT_TRUE(same_bits(w.dest_table(r), table_by_steps(f, len, anti, scc).data(), len))
                  << "type " << int{f.type} << " gain " << vol << " num " << int{num} << " anti " << int{anti}
                  << " scc " << scc << " note " << r;
            }
          }
        }
      }
    }
  }
}

// The fades' weights kept with the work store must follow every change of the fade and of
// the table lengths (a preparation for another rate lays the tables out anew), and a record
// too small for them must leave each build taking its own.
TEST(WaveSet, KeptFadeWeightsFollowTheFadeAndTheLengths) {
  const Form form = make_form(FORM_RECT, {1, 1, 1, 0.5f, 1, 1, 0.5f});
  WaveLayout kept(44100.0f), fresh(44100.0f);
  fresh.keep = false;
  struct Step {
    int8_t anti;
    int32_t len21;  // the lowest table's length; 0 keeps the layout's
  };
  const Step steps[] = {{10, 0}, {10, 0}, {40, 0}, {0, 0}, {-5, 0}, {127, 0}, {40, 3000}, {40, 0}, {10, 0}};
  const int32_t len21 = kept.e().tbl_len[21];
  for (const Step& s : steps) {
    for (WaveLayout* w : {&kept, &fresh}) {
      w->patch.anti = s.anti;
      w->e().tbl_len[21] = s.len21 > 0 ? s.len21 : len21;
      build_wave_set(w->e(), form, w->dest.data());
    }
    EXPECT_EQ(kept.dest, fresh.dest) << "anti " << int{s.anti} << " len " << s.len21;
  }
  kept.kept.cap = 16;  // too small for any of this layout's fades
  kept.kept.valid = false;
  for (int8_t anti : {10, 127}) {
    kept.patch.anti = fresh.patch.anti = anti;
    build_wave_set(kept.e(), form, kept.dest.data());
    build_wave_set(fresh.e(), form, fresh.dest.data());
    EXPECT_EQ(kept.dest, fresh.dest) << "anti " << int{anti};
  }
}

// Forms from a file or a host may hold any bytes: every build must finish, stay inside the
// stores and give finite samples within ±0.95.
TEST(WaveSet, ArbitraryFormsStayFiniteAndBounded) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {nan, inf, -inf, 1.0e30f, -1.0e30f, 3.4e38f, 1.0e-40f, -7.5f, 0.0f};
  WaveLayout w(8000.0f);  // small stores; note 108 gets a table shorter than 32 samples
  ASSERT_LT(w.e().tbl_len[108], 32);
  int builds = 0;
  for (int8_t type = 0; type <= 6; ++type) {
    for (float v : values) {
      for (int slot = 0; slot < 9; ++slot) {
        Form f = make_form(type, {1, 0.5f, 2, 1, 1, 1, 1}, static_cast<int8_t>(slot * 37 - 128));
        if (slot < 7) f.prm[slot] = v;
        else if (slot == 7) f.vol = v;
        else std::fill(std::begin(f.prm), std::end(f.prm), v);
        w.patch.anti = static_cast<int8_t>(slot * 41 - 128);
        w.patch.oversampling = static_cast<int8_t>(slot % 2 == 0 ? 3 : 1);
        build_wave_set(w.e(), f, w.dest.data());
        ++builds;
        for (float s : w.dest) {
          ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 0.95f + 1e-6f)
              << "type " << int{type} << " value " << v << " slot " << slot;
        }
      }
    }
  }
  EXPECT_EQ(builds, 7 * 9 * 9);
}

// Shape parameters outside 0…20 are rendered as the nearest end of that range (NaN as 0),
// so a patch from outside cannot ask for a thousand sines at 10^12 cycles per table.
TEST(WaveSet, ShapeParametersOutsideTheirRangeRenderAsItsEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int8_t type;
    std::initializer_list<float> given, held;
  };
  const Case cases[] = {
      {FORM_SIN_N, {1.0e12f, 1.0e9f, 1.0e9f}, {20, 20, 20}},
      {FORM_SIN_N, {-3, nan, 25}, {0, 0, 20}},
      {FORM_SIN, {1.0e12f, 40}, {20, 20}},
      {FORM_RECT, {1, 0, -1, 0, 0, 0, 30}, {1, 0, 0, 0, 0, 0, 20}},
  };
  WaveLayout held(44100.0f), given(44100.0f);
  for (const Case& c : cases) {
    build_wave_set(held.e(), make_form(c.type, c.held), held.dest.data());
    build_wave_set(given.e(), make_form(c.type, c.given), given.dest.data());
    EXPECT_EQ(given.dest, held.dest) << "type " << int{c.type};
  }
}

}  // namespace
