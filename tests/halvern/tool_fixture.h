// What the suites that drive the built halvern tool share: small songs whose timing and
// sound are known exactly, and a fixture with a fresh folder and render helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midi_file/smf_writer.h"
#include "tool_runner.h"

// Note-on ticks across a tempo change at tick 192 (96 ticks per quarter note: 120 bpm,
// then 240 bpm) and the frames at 44100 Hz where they must sound, rounded to the nearest.
inline constexpr int64_t kTicks[] = {0, 1, 3, 95, 192, 193, 300};
inline constexpr int64_t kFrames[] = {0, 230, 689, 21820, 44100, 44215, 56503};
inline constexpr int64_t kEndFrame = 57652;  // tick 310
inline constexpr int64_t kQuietFrames = 4410;

inline std::vector<unsigned char> timing_song() {
  SmfTrackWriter conductor;
  conductor.tempo(0, 500000);
  conductor.tempo(192, 250000);
  conductor.end(310);
  // The writer wants ticks in order within a track, and the notes overlap.
  SmfTrackWriter sorted;
  struct Ev { int64_t tick; uint8_t note, vel; };
  std::vector<Ev> list;
  for (int i = 0; i < 7; ++i) {
    list.push_back({kTicks[i], static_cast<uint8_t>(60 + i), 100});
    list.push_back({kTicks[i] + 10, static_cast<uint8_t>(60 + i), 0});
  }
  std::stable_sort(list.begin(), list.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  for (const Ev& e : list) sorted.channel(e.tick, 0x90, e.note, e.vel);
  sorted.end(310);
  return smf_file(1, 96, {conductor, sorted});
}

// One quarter note at 120 bpm: a note held to the end (released by the renderer), and
// optionally a drone that only the tail's cap can stop.
inline std::vector<unsigned char> held_song(bool drone) {
  SmfTrackWriter t;
  if (drone) t.channel(0, 0xB0, 1, 127);
  t.channel(0, 0x90, 60, 100);
  t.end(96);
  return smf_file(0, 96, {t});
}

// A held note under a modulation wheel that steps through all 128 values, so the right
// channel takes 128 levels that fall between the steps of a 16- or 24-bit file.
inline std::vector<unsigned char> level_song() {
  SmfTrackWriter t;
  t.channel(0, 0x90, 60, 100);
  for (int v = 0; v < 128; ++v) t.channel(v, 0xB0, 1, static_cast<uint8_t>(v));
  t.end(128);
  return smf_file(0, 96, {t});
}

class HalvernTool : public ::testing::Test {
 protected:
  std::string dir = make_temp_folder();
  ~HalvernTool() override { remove_folder(dir); }

  std::string file(const std::string& name, const std::vector<unsigned char>& bytes) {
    write_bytes(dir + "/" + name, bytes);
    return dir + "/" + name;
  }

  ToolRun render(const std::string& song, const std::string& out, std::vector<std::string> more = {},
                 const RunSetting& setting = {}) {
    std::vector<std::string> args = {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT};
    args.insert(args.end(), more.begin(), more.end());
    return run_halvern(args, setting);
  }

  Audio rendered(const std::string& song, std::vector<std::string> more = {}, const std::string& name = "out.wav") {
    std::string out = dir + "/" + name;
    if (std::find(more.begin(), more.end(), "--format") == more.end()) more.insert(more.begin(), {"--format", "float"});
    ToolRun r = render(song, out, more);
    EXPECT_EQ(r.status, 0) << r.err;
    Audio a;
    EXPECT_TRUE(read_audio(out, a));
    return a;
  }
};
