#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tone/filter.h"

namespace {

// A three-set filter whose coefficient c of set k is (c + 1) × 10^k, so every blend is
// visible, reading its control buffer through `field` as the engine's filters do.
struct ThreeSets {
  Filter f;
  std::unique_ptr<float[]> field{new float[1]{}};
  ThreeSets() {
    filter_default(f);
    EXPECT_TRUE(use_three_sets(f, &field));
    float* tables[5] = {f.b0, f.b1, f.b2, f.a1, f.a2};
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k) tables[c][k] = static_cast<float>(c + 1) * std::pow(10.0f, static_cast<float>(k));
  }
  ~ThreeSets() { filter_release(f); }

  // The five coefficients the run uses under one control value, read back through the
  // state: an impulse gives b0, a previous input of 1 gives b1, and so on.
  std::vector<float> probe(float control) {
    std::vector<float> out;
    field[0] = control;
    for (int c = 0; c < 5; ++c) {
      f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
      float x = c == 0 ? 1.0f : 0.0f;
      if (c == 1) f.x1 = 1.0f;
      if (c == 2) f.x2 = 1.0f;
      if (c == 3) f.y1 = -1.0f;  // y = … − a1·y1
      if (c == 4) f.y2 = -1.0f;
      filter_run(f, &x, 1);
      out.push_back(x);
    }
    return out;
  }
};

TEST(FilterRun, ThreeSetsBlendUnderTheControl) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float control;
    int k;     // lower set
    float t;   // share of the next set
  };
  const Case cases[] = {{0.0f, 0, 0.0f}, {0.25f, 0, 0.5f}, {0.5f, 1, 0.0f},  {0.75f, 1, 0.5f},
                        {1.0f, 2, 0.0f}, {7.0f, 2, 0.0f},  {-3.0f, 0, 0.0f}, {nan, 0, 0.0f}};
  ThreeSets s;
  for (const Case& c : cases) {
    const std::vector<float> got = s.probe(c.control);
    for (int i = 0; i < 5; ++i) {
      const float lo = (i + 1) * std::pow(10.0f, static_cast<float>(c.k));
      const float hi = c.k < 2 ? lo * 10.0f : lo;
      EXPECT_EQ(got[i], lo + (hi - lo) * c.t) << "control " << c.control << " coefficient " << i;
    }
  }
}

TEST(FilterRun, ControlBufferIsReadThroughTheEngineField) {
  ThreeSets s;
  EXPECT_EQ(s.probe(0.0f)[0], 1.0f);
  EXPECT_EQ(s.probe(1.0f)[0], 100.0f);  // a new buffer behind the same field
  s.field = nullptr;                    // no buffer at all: set 0
  float x = 1.0f;
  s.f.x1 = s.f.x2 = s.f.y1 = s.f.y2 = 0.0f;
  filter_run(s.f, &x, 1);
  EXPECT_EQ(x, 1.0f);
}

TEST(FilterRun, OneSetIgnoresAnyControlAndPassesWithUnitB0) {
  Filter f;
  filter_default(f);
  f.own[0] = 1.0f;
  f.own[1] = f.own[2] = f.own[3] = f.own[4] = 0.0f;
  const std::unique_ptr<float[]> field{new float[4]{1, 1, 1, 1}};
  f.ctrl = &field;
  float buf[4] = {0.5f, -0.25f, 1.0e-30f, 3.0f};
  filter_run(f, buf, 4);
  EXPECT_EQ(buf[0], 0.5f);
  EXPECT_EQ(buf[1], -0.25f);
  EXPECT_EQ(buf[2], 0.0f);  // below 1e-25: written back as 0 and filtered as 0
  EXPECT_EQ(buf[3], 3.0f);
  filter_run(f, buf, 0);
  filter_run(f, buf, -4);
  EXPECT_EQ(buf[3], 3.0f);
}

TEST(FilterRun, TinyStateIsFlushed) {
  Filter f;
  filter_default(f);
  f.own[0] = 0.0f;
  f.own[1] = 1.0f;  // y = x1 − a1·y1
  f.own[2] = 0.0f;
  f.own[3] = -1.0f;
  f.own[4] = 0.0f;
  f.x1 = 1.0e-26f;
  f.y1 = 1.0e-26f;
  float x = 0.0f;
  filter_run(f, &x, 1);
  EXPECT_EQ(x, 0.0f);
}

TEST(FilterSetup, ThreeSetsOnceAndReleasedBackToOwn) {
  Filter f;
  filter_default(f);
  EXPECT_EQ(f.sets, 1);
  EXPECT_EQ(f.q, 1.0f);
  EXPECT_EQ(f.b0, &f.own[0]);
  EXPECT_EQ(f.a2, &f.own[4]);
  EXPECT_EQ(f.ctrl, nullptr);
  const std::unique_ptr<float[]> a, b;
  ASSERT_TRUE(use_three_sets(f, &a));
  EXPECT_EQ(f.sets, 3);
  EXPECT_NE(f.b0, &f.own[0]);
  float* tables = f.b0;
  ASSERT_TRUE(use_three_sets(f, &b));  // already three sets: only the control changes
  EXPECT_EQ(f.b0, tables);
  EXPECT_EQ(f.ctrl, &b);
  filter_release(f);
  EXPECT_EQ(f.sets, 1);
  EXPECT_EQ(f.b0, &f.own[0]);
  filter_release(f);  // releasing twice frees nothing twice
}

}  // namespace
