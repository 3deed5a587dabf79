// The README's main job: the example song through the real Halvern module, checked for
// length, level, stereo movement and identical bytes on a second render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tool_runner.h"

namespace {

constexpr double kSongSeconds = 22.08;  // to the end of the example's tracks

struct Levels {
  float peak = 0;
  double rms = 0;
  double side = 0;  // RMS of left − right: the pan moves of the song
};

Levels levels(const Audio& a) {
  Levels l;
  double sum = 0, side = 0;
  for (long long i = 0; i < a.frames(); ++i) {
    float left = a.samples[static_cast<size_t>(i) * 2], right = a.samples[static_cast<size_t>(i) * 2 + 1];
    l.peak = std::max({l.peak, std::fabs(left), std::fabs(right)});
    sum += double{left} * left + double{right} * right;
    side += double{left - right} * (left - right);
  }
  l.rms = std::sqrt(sum / (2.0 * static_cast<double>(a.frames())));
  l.side = std::sqrt(side / static_cast<double>(a.frames()));
  return l;
}

TEST(RenderExample, TheDemoSongSoundsThroughTheModuleAndRendersTheSameTwice) {
  std::string dir = make_temp_folder();
  std::vector<unsigned char> first;
  for (int pass = 0; pass < 2; ++pass) {
    std::string out = dir + "/demo" + std::to_string(pass) + ".wav";
    ToolRun r = run_halvern({"render", EXAMPLE_SONG, "-o", out, "--plugin", HALVERN_MODULE, "--program", "Strings 1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no clipping, no invalid samples, not silent
    Audio a;
    ASSERT_TRUE(read_audio(out, a));
    ASSERT_EQ(a.channels, 2);
    double seconds = static_cast<double>(a.frames()) / a.rate;
    EXPECT_GE(seconds, kSongSeconds);
    EXPECT_LE(seconds, kSongSeconds + 10.0);
    Levels l = levels(a);
    EXPECT_GT(l.peak, 0.05f);
    EXPECT_LE(l.peak, 1.0f);
    EXPECT_GT(l.rms, 0.01);   // about −40 dBFS: clearly audible
    EXPECT_LT(l.rms, 0.5);
    EXPECT_GT(l.side, 1e-4);  // the pan sweep moves the sound between the channels
    std::vector<unsigned char> bytes = read_bytes(out);
    if (pass == 0) first = bytes;
    else EXPECT_TRUE(bytes == first) << "a second render of the same song differs";
  }
  remove_folder(dir);
}

}  // namespace
