// Levels of the written file: integer samples rounded (not cut), TPDF dither on 16-bit
// files by default with zero mean error, --gain and --normalize on the float render, and
// the clip count in the warning.
#include <gtest/gtest.h>

#include <cmath>

#include "tool_fixture.h"

namespace {

// Measures what happens to sample values between the float render and the written file. The tests
// render one song twice with different options and compare the results sample by sample, so both
// renders must have the same length and timing. error_in_steps reduces such a pair to mean, RMS
// and worst error, which tell plain rounding from dither; the gain tests compare samples or peaks
// directly.
struct ErrorStats {
  double mean = 0, rms = 0, worst = 0;
};

// The stored samples against the float render, in steps of the integer format.
ErrorStats error_in_steps(const Audio& stored, const Audio& exact, int bits) {
  ErrorStats e;
  // The number of steps from zero to full scale, 2^(bits - 1): 32768 for 16 bits. An error of
  // 1/65536 then counts as half a step.
  const double step = std::ldexp(1.0, bits - 1);
  const size_t n = std::min(stored.samples.size(), exact.samples.size());
  for (size_t i = 0; i < n; ++i) {
    double d = (static_cast<double>(stored.samples[i]) - static_cast<double>(exact.samples[i])) * step;
    e.mean += d;
    e.rms += d * d;
    e.worst = std::max(e.worst, std::fabs(d));
  }
  // Both renders need at least one sample, or this divides by zero; the caller asserts a minimum
  // length first.
  e.mean /= static_cast<double>(n);
  e.rms = std::sqrt(e.rms / static_cast<double>(n));
  return e;
}

TEST_F(HalvernTool, IntegerSamplesAreRoundedAndSixteenBitIsDithered) {
  std::string song = file("levels.mid", level_song());
  // No tail is rendered, here or in the cases below, so the quiet end does not weigh on the
  // averages.
  Audio exact = rendered(song, {"--tail", "0"}, "exact.wav");
  // The averages need many samples: over 40000 of them, noise of half a step moves the mean by
  // only about 0.0025, well inside the 0.05 allowed.
  ASSERT_GT(exact.frames(), 20000);
  struct Case { const char* what; std::vector<std::string> args; int bits; bool dithered; };
  const Case cases[] = {
      {"16-bit, dither by default", {"--format", "wav16"}, 16, true},
      {"16-bit without dither", {"--format", "wav16", "--dither", "none"}, 16, false},
      {"24-bit, no dither by default", {"--format", "wav24"}, 24, false},
      {"24-bit with dither", {"--format", "wav24", "--dither", "tpdf"}, 24, true},
      {"FLAC", {"--format", "flac"}, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tail", "0"});
    ErrorStats e = error_in_steps(rendered(song, args, "stored"), exact, c.bits);
    if (c.dithered) {
      // Triangular dither of ±1 step: no mean error whatever the signal, noise of 1/2 step RMS.
      EXPECT_NEAR(e.mean, 0.0, 0.05);
      // Triangular dither has a variance of 1/6 and rounding adds 1/12, together 1/4, whose root
      // is 0.5. The worst case is one step of dither plus half a step of rounding.
      EXPECT_NEAR(e.rms, 0.5, 0.05);
      EXPECT_LT(e.worst, 1.5);
    } else {
      // Cutting instead of rounding could be off by almost a whole step.
      EXPECT_LE(e.worst, 0.5) << "not rounded to the nearest step";
    }
  }
}

TEST_F(HalvernTool, DitheredRendersRepeatByteForByte) {
  std::string song = file("levels.mid", level_song());
  // Two separate runs give equal bytes only if the dither noise starts from the same state each
  // time.
  ASSERT_EQ(render(song, dir + "/a.wav", {"--format", "wav16"}).status, 0);
  ASSERT_EQ(render(song, dir + "/b.wav", {"--format", "wav16"}).status, 0);
  EXPECT_TRUE(read_bytes(dir + "/a.wav") == read_bytes(dir + "/b.wav"));
}

TEST_F(HalvernTool, GainAndNormalizeScaleTheFloatRender) {
  std::string song = file("levels.mid", level_song());
  Audio plain = rendered(song, {}, "plain.wav");
  float peak = 0;
  for (float x : plain.samples) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.0f);
  Audio louder = rendered(song, {"--gain", "6"}, "gain.wav");
  // 6 dB is a factor of about 1.995. The comparison below is exact, so the tool must multiply in
  // float by this same rounded factor.
  const float gain = static_cast<float>(std::pow(10.0, 6.0 / 20.0));
  ASSERT_EQ(louder.samples.size(), plain.samples.size());
  for (size_t i = 0; i < plain.samples.size(); ++i) ASSERT_EQ(louder.samples[i], plain.samples[i] * gain) << i;
  // The value of --normalize is optional: alone it puts the peak at -1 dBFS, about 0.891.
  for (const auto& [args, dbfs] : {std::pair<std::vector<std::string>, double>{{"--normalize"}, -1.0},
                                   {{"--normalize", "-6"}, -6.0}}) {
    Audio n = rendered(song, args, "norm.wav");
    float top = 0;
    for (float x : n.samples) top = std::max(top, std::fabs(x));
    EXPECT_NEAR(20.0 * std::log10(top), dbfs, 1e-4);
  }
}

TEST_F(HalvernTool, ClippedSamplesAreCountedInTheWarning) {
  std::string song = file("levels.mid", level_song());
  // 40 dB is a factor of 100, so a peak above 0.01 already passes full scale. The plus sign must
  // be accepted as part of the number.
  ToolRun loud = render(song, dir + "/loud.wav", {"--gain", "+40"});
  ASSERT_EQ(loud.status, 0) << loud.err;
  EXPECT_NE(loud.err.find("samples went beyond full scale (peak +"), std::string::npos) << loud.err;
  // Normalizing leaves the peak below full scale, so nothing clips and no warning may appear.
  ToolRun fine = render(song, dir + "/fine.wav", {"--normalize"});
  EXPECT_EQ(fine.err.find("warning"), std::string::npos) << fine.err;
}

}  // namespace
