// Every program of the bank played through the built module as a DAW plays it: a program
// change, a three-note chord held for a second, the note-offs, and the tail. Each must sound,
// stay finite, and fall silent once its release and effects have died away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/hosted_plugin.h"

#ifndef HALVERN_MODULE_PATH
#error "the build names the module under test"
#endif

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 512;
constexpr int32_t kHold = 44100;        // the chord is held for one second
constexpr int32_t kTail = 4 * 44100;    // then four seconds for release, chorus and echo
constexpr int32_t kQuietEnd = 22050;    // the last half second must be silent
constexpr int32_t kPrograms = 33;

struct Level {
  bool finite = true;
  float held_peak = 0.0f;
  float end_peak = 0.0f;
};

Level play_program(HostedPlugin& h, int32_t program) {
  hosted_dispatch(h, effSetProgram, 0, program);
  hosted_resume(h);
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  const uint8_t chord[] = {60, 64, 67};
  Level lv;
  for (int32_t pos = 0; pos < kHold + kTail; pos += kBlock) {
    std::vector<HostMidi> events;
    for (uint8_t note : chord) {
      if (pos == 0) events.push_back(HostMidi{0, {0x90, note, 100}});
      if (pos <= kHold && kHold < pos + kBlock) events.push_back(HostMidi{kHold - pos, {0x80, note, 0}});
    }
    if (!events.empty()) hosted_send_midi(h, events.data(), events.size());
    hosted_process(h, nullptr, outs, kBlock);
    for (int32_t i = 0; i < kBlock; ++i) {
      const float p = std::max(std::abs(left[i]), std::abs(right[i]));
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) lv.finite = false;
      if (pos + i < kHold) lv.held_peak = std::max(lv.held_peak, p);
      if (pos + i >= kHold + kTail - kQuietEnd) lv.end_peak = std::max(lv.end_peak, p);
    }
  }
  hosted_suspend(h);
  return lv;
}

TEST(FactoryPresets, EveryProgramSoundsAndEndsInSilence) {
  HostedPlugin h;
  ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error;
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kBlock);
  for (int32_t program = 0; program < kPrograms; ++program) {
    const Level lv = play_program(h, program);
    const std::string name = hosted_program_name(h, program);
    EXPECT_TRUE(lv.finite) << program << " " << name;
    EXPECT_GT(lv.held_peak, 0.01f) << program << " " << name << " does not sound";
    EXPECT_LT(lv.end_peak, 1e-4f) << program << " " << name << " does not fall silent";
  }
  hosted_close(h);
}

}  // namespace
