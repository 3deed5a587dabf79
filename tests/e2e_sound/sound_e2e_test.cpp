// The start patch played through the built module as a DAW plays it: pitch, release, the
// voice limit, oversampling, the channel-1 controllers, and independence from the host's
// block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/hosted_plugin.h"

#ifndef HALVERN_MODULE_PATH
#error "the build names the module under test"
#endif

namespace {

constexpr float kRate = 44100.0f;
constexpr int kOversamplingParam = 41;

struct Event {
  int32_t at;  // frame from the start of the run
  uint8_t status, d1, d2;
};

struct Take {
  std::vector<float> left, right;
};

// Opens the module, prepares it for kRate and block, sets the given parameters, and plays
// the events over frames in host blocks of `block` frames, each block's events sent just
// before it with deltas relative to it. A later_rate above 0 is offered after kRate.
Take play(const std::vector<Event>& events, int32_t frames, int32_t block, float oversampling = -1.0f,
          float later_rate = 0.0f) {
  HostedPlugin h;
  Take r{std::vector<float>(frames), std::vector<float>(frames)};
  if (!hosted_open(h, HALVERN_MODULE_PATH)) {
    ADD_FAILURE() << h.error;
    return r;
  }
  hosted_set_rate(h, kRate);
  if (later_rate > 0.0f) hosted_set_rate(h, later_rate);
  hosted_set_block_size(h, block);
  if (oversampling >= 0.0f) hosted_set_param(h, kOversamplingParam, oversampling);
  hosted_resume(h);
  size_t next = 0;
  for (int32_t pos = 0; pos < frames; pos += block) {
    const int32_t n = std::min(block, frames - pos);
    std::vector<HostMidi> now;
    for (; next < events.size() && events[next].at < pos + n; ++next)
      now.push_back(HostMidi{events[next].at - pos, {events[next].status, events[next].d1, events[next].d2}});
    if (!now.empty()) {
      EXPECT_EQ(hosted_send_midi(h, now.data(), now.size()), 1);
    }
    float* outs[2] = {r.left.data() + pos, r.right.data() + pos};
    hosted_process(h, nullptr, outs, n);
  }
  hosted_close(h);
  return r;
}

float peak(const std::vector<float>& x, int32_t from, int32_t to) {
  float p = 0.0f;
  for (int32_t i = from; i < to; ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

double rms(const std::vector<float>& x, int32_t from, int32_t to) {
  double s = 0.0;
  for (int32_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / (to - from));
}

// Frequency from the autocorrelation peak at two periods (190 … 210 lags for notes near
// 440 Hz), refined by a parabola through the peak and its neighbours.
double measured_pitch(const std::vector<float>& x, int32_t from, int32_t to) {
  auto corr = [&](int lag) {
    double s = 0.0;
    for (int32_t i = from; i + lag < to; ++i) s += double(x[i]) * x[i + lag];
    return s;
  };
  int best = 190;
  for (int lag = 190; lag <= 210; ++lag)
    if (corr(lag) > corr(best)) best = lag;
  const double a = corr(best - 1), b = corr(best), c = corr(best + 1);
  const double shift = 0.5 * (a - c) / (a - 2 * b + c);
  return 2.0 * kRate / (best + shift);
}

std::vector<Event> held_note(uint8_t note, int32_t off_at = -1) {
  std::vector<Event> ev{{0, 0x90, note, 100}};
  if (off_at >= 0) ev.push_back({off_at, 0x80, note, 0});
  return ev;
}

TEST(Sound, StartPatchNotePlaysAtItsPitchInBothRateModes) {
  // A4 takes 100 host samples per period at x1 (441 Hz) and 201 engine samples, 100.5 host
  // samples, at x2 (438.8 Hz): the pitch stays within the rounding to whole samples.
  struct Case {
    float param;
    double hz;
  };
  for (const Case c : {Case{0.1f, 441.0}, Case{0.2f, 438.806}}) {
    const Take r = play(held_note(69), 44100, 512, c.param);
    const double f = measured_pitch(r.left, 4410, 44100);
    std::printf("oversampling param %.1f: measured %.3f Hz\n", c.param, f);
    EXPECT_NEAR(f, c.hz, 0.2) << c.param;
    EXPECT_NEAR(f, 440.0, 2.5);
  }
}

// A host rate the engine cannot be prepared for (above 768 kHz, below the 1 MHz the host
// operations once took) is ignored as a whole: the plug-in plays on at the rate it had.
TEST(Sound, RateBeyondTheEngineLimitLeavesTheSoundAsItWas) {
  const std::vector<Event> note = {{0, 0x90, 69, 100}, {2000, 0x80, 69, 0}};
  const Take before = play(note, 4096, 512);
  for (float rate : {800000.0f, 1000000.0f}) {
    const Take after = play(note, 4096, 512, -1.0f, rate);
    EXPECT_GT(peak(after.left, 0, 4096), 0.05f) << rate;
    EXPECT_EQ(after.left, before.left) << rate;
    EXPECT_EQ(after.right, before.right) << rate;
  }
}

TEST(Sound, NoteStopsAfterItsRelease) {
  const int32_t off = 22050;
  const Take r = play(held_note(60, off), 44100, 256);
  EXPECT_GT(peak(r.left, 4410, off), 0.05f);
  // Release 30 ms, then the global filters' ringing dies away.
  EXPECT_LT(peak(r.left, off + 8820, 44100), 1e-4f);
  EXPECT_LT(peak(r.right, off + 8820, 44100), 1e-4f);
}

TEST(Sound, SeventeenthNoteOfAChordIsDropped) {
  std::vector<Event> chord;
  for (uint8_t n = 0; n < 16; ++n) chord.push_back({0, 0x90, static_cast<uint8_t>(40 + n), 90});
  const Take sixteen = play(chord, 8820, 512);
  std::vector<Event> more = chord;
  more.push_back({0, 0x90, 90, 127});
  const Take seventeen = play(more, 8820, 512);
  EXPECT_EQ(seventeen.left, sixteen.left);
  chord.pop_back();
  const Take fifteen = play(chord, 8820, 512);
  EXPECT_NE(fifteen.left, sixteen.left);
}

TEST(Sound, PanGainsOfChannelOne) {
  struct Case {
    uint8_t pan;
    float left, right;
  };
  for (const Case c : {Case{127, 0.0f, 1.0f}, Case{0, 1.0f, 0.0f}, Case{100, 0.421875f, 1.0f}, Case{32, 1.0f, 0.518095f},
                       Case{63, 1.0f, 1.0f}}) {
    std::vector<Event> ev{{0, 0xB0, 10, c.pan}, {0, 0x90, 64, 100}};
    const Take r = play(ev, 8820, 512);
    const int32_t j = std::max_element(r.left.begin(), r.left.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                      r.left.begin();
    const double l = rms(r.left, 2000, 8820), rr = rms(r.right, 2000, 8820);
    SCOPED_TRACE(int{c.pan});
    if (c.left == 0.0f) {
      EXPECT_EQ(peak(r.left, 0, 8820), 0.0f);
      EXPECT_GT(rr, 0.01);
    } else {
      EXPECT_NEAR(rr / l, c.right / c.left, 1e-5);
      EXPECT_FLOAT_EQ(r.right[j], r.left[j] * c.right / c.left);
    }
  }
}

TEST(Sound, VolumeAndExpressionScaleTheVoicesTogether) {
  const Take full = play(held_note(64), 22050, 512);
  const Take half_volume = play({{0, 0xB0, 7, 64}, {0, 0x90, 64, 100}}, 22050, 512);
  const Take half_expression = play({{0, 0xB0, 11, 64}, {0, 0x90, 64, 100}}, 22050, 512);
  const double ratio = rms(half_volume.left, 8820, 22050) / rms(full.left, 8820, 22050);
  std::printf("CC7 64 against 127: level ratio %.4f (64/127 = %.4f before saturation)\n", ratio, 64.0 / 127.0);
  EXPECT_NEAR(ratio, 64.0 / 127.0, 0.02);
  EXPECT_EQ(half_volume.left, half_expression.left);  // the engine glides to their product
}

TEST(Sound, OutputDoesNotDependOnTheHostBlockSizeUntilAVoiceEnds) {
  const std::vector<Event> ev{
      {1000, 0x90, 60, 100},  {5000, 0x90, 64, 80},   {9000, 0x90, 67, 120}, {12000, 0xB0, 1, 90},
      {15000, 0xE0, 0, 80},   {20000, 0xB0, 10, 40},  {24000, 0xB0, 7, 100}, {30000, 0x80, 60, 0},
      {34000, 0x80, 64, 0},   {38000, 0x90, 72, 100}, {45000, 0x80, 67, 0},  {50000, 0x80, 72, 0},
  };
  const int32_t frames = 66150;
  const Take small = play(ev, frames, 37);
  const Take large = play(ev, frames, 512);
  // The first voice ends 30 ms after its note-off at 30000; up to then the two agree bit
  // for bit.
  for (int32_t i = 0; i < 30000; ++i) ASSERT_EQ(small.left[i], large.left[i]) << i;
  float diff = 0.0f;
  for (int32_t i = 0; i < frames; ++i)
    diff = std::max({diff, std::abs(small.left[i] - large.left[i]), std::abs(small.right[i] - large.right[i])});
  std::printf("largest difference between host blocks of 37 and 512 frames: %.3g (peak %.3g)\n", diff,
              peak(large.left, 0, frames));
  ::testing::Test::RecordProperty("block_37_vs_512_max_difference", std::to_string(diff));
  EXPECT_LT(diff, 1e-3f);
}

}  // namespace
