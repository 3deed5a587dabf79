// The output stays in range for everything a host may send: every factory program at every
// accepted rate, and parameter storms recorded on held chords. Each take must stay finite,
// below 4 in peak, and settle to silence without a DC offset once its notes have ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/hosted_plugin.h"

#ifndef HALVERN_MODULE_PATH
#error "the build names the module under test"
#endif
#ifndef HALVERN_FIXTURES
#error "the build names the fixture folder"
#endif

namespace {

constexpr float kPeakLimit = 4.0f;

struct Event {
  int32_t at;        // frame from the start of the take
  bool param;        // setParameter(index, value) before the block holding `at`, else MIDI
  uint8_t bytes[3];  // MIDI status and data
  int32_t index;
  float value;
};

struct Script {
  int32_t program = 0;
  float rate = 48000.0f;
  int32_t block = 64;
  int32_t frames = 0;
  std::vector<Event> events;  // in frame order
};

struct Level {
  bool finite = true;
  float peak = 0.0f;       // over the whole take
  float tail_peak = 0.0f;  // over the last tenth of a second
  double tail_mean = 0.0;  // mean of the last tenth of a second (DC left behind)
};

bool read_script(const std::string& path, Script& s) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  if (std::sscanf(line.c_str(), "# %*[^:]: program %d, host rate %f Hz, blocks of %d frames, %d frames", &s.program,
                  &s.rate, &s.block, &s.frames) != 4)
    return false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    Event e{};
    if (line[0] == 'P') {
      char p;
      row >> p >> e.at >> e.index >> e.value;
      e.param = true;
    } else {
      int st, d1, d2;
      row >> e.at >> st >> d1 >> d2;
      e.bytes[0] = static_cast<uint8_t>(st);
      e.bytes[1] = static_cast<uint8_t>(d1);
      e.bytes[2] = static_cast<uint8_t>(d2);
    }
    s.events.push_back(e);
  }
  std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  return true;
}

// Plays the script, then releases every note and renders `tail` frames more.
Level play(const Script& s, int32_t tail) {
  HostedPlugin h;
  Level lv;
  if (!hosted_open(h, HALVERN_MODULE_PATH)) {
    ADD_FAILURE() << h.error;
    return lv;
  }
  hosted_set_rate(h, s.rate);
  hosted_set_block_size(h, s.block);
  hosted_dispatch(h, effSetProgram, 0, s.program);
  hosted_resume(h);
  std::vector<float> left(s.block), right(s.block);
  float* outs[2] = {left.data(), right.data()};
  const int32_t total = s.frames + tail;
  const int32_t tail_from = total - static_cast<int32_t>(s.rate * 0.1f);
  double tail_sum = 0.0;
  size_t next = 0;
  for (int32_t pos = 0; pos < total; pos += s.block) {
    const int32_t n = std::min(s.block, total - pos);
    std::vector<HostMidi> midi;
    for (; next < s.events.size() && s.events[next].at < pos + n; ++next) {
      const Event& e = s.events[next];
      if (e.param)
        hosted_set_param(h, e.index, e.value);
      else
        midi.push_back(HostMidi{e.at - pos, {e.bytes[0], e.bytes[1], e.bytes[2]}});
    }
    if (pos <= s.frames && s.frames < pos + n) midi.push_back(HostMidi{s.frames - pos, {0xB0, 123, 0}});
    if (!midi.empty()) hosted_send_midi(h, midi.data(), midi.size());
    hosted_process(h, nullptr, outs, n);
    for (int32_t i = 0; i < n; ++i) {
      const float p = std::max(std::abs(left[i]), std::abs(right[i]));
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) lv.finite = false;
      lv.peak = std::max(lv.peak, p);
      if (pos + i >= tail_from) {
        lv.tail_peak = std::max(lv.tail_peak, p);
        tail_sum += left[i];
      }
    }
  }
  lv.tail_mean = tail_sum / (total - tail_from);
  hosted_close(h);
  return lv;
}

// Parameter storms that sweep the resonant voice low-pass with the main or modulation wave
// as LFO, near twice its resonance: every set it blends is stable, yet the sweep pumps the
// recursion until the filter's guard holds and calms it.
class StormFixture : public testing::TestWithParam<const char*> {};

TEST_P(StormFixture, StaysBoundedAndEndsSilent) {
  Script s;
  ASSERT_TRUE(read_script(std::string(HALVERN_FIXTURES) + "/" + GetParam(), s));
  const Level lv = play(s, static_cast<int32_t>(s.rate) * 4);
  EXPECT_TRUE(lv.finite);
  EXPECT_LT(lv.peak, kPeakLimit);
  EXPECT_LT(lv.tail_peak, 1e-3f);
  EXPECT_LT(std::abs(lv.tail_mean), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Storms, StormFixture,
                         testing::Values("storm-program26.txt", "storm-program29.txt", "storm-program32.txt"));

// Every factory program: a two-note chord held for a fifth of a second, then three seconds
// of release, chorus and echo. Rates from the lowest a host uses to the highest it may ask
// for, with the CD and broadcast families and the rates where the engine runs above 300 kHz.
class FactoryAtRate : public testing::TestWithParam<float> {};

TEST_P(FactoryAtRate, EveryProgramStaysBoundedAndEndsSilent) {
  const float rate = GetParam();
  for (int32_t program = 0; program < 33; ++program) {
    Script s;
    s.program = program;
    s.rate = rate;
    s.block = 256;
    s.frames = static_cast<int32_t>(rate * 0.2f);
    for (uint8_t note : {57, 64}) s.events.push_back(Event{0, false, {0x90, note, 100}, 0, 0.0f});
    const Level lv = play(s, static_cast<int32_t>(rate * 3.0f));
    EXPECT_TRUE(lv.finite) << "program " << program;
    EXPECT_LT(lv.peak, kPeakLimit) << "program " << program;
    EXPECT_LT(lv.tail_peak, 1e-3f) << "program " << program;
    EXPECT_LT(std::abs(lv.tail_mean), 1e-5) << "program " << program;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FactoryAtRate,
                         testing::Values(8000.0f, 11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f,
                                         96000.0f, 176400.0f, 192000.0f, 200000.0f, 352800.0f, 384000.0f,
                                         400000.0f, 768000.0f));

}  // namespace
