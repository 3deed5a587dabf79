// The halvern tool as a user meets it, driving a stand-in instrument whose output shows
// what it received: frames of the notes, the program, the patch, the tail; and every
// error a user can act on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <sndfile.h>

#include "midi_file/smf_writer.h"
#include "patch/patch.h"
#include "tool_runner.h"

namespace {

// Note-on ticks across a tempo change at tick 192 (96 ticks per quarter note: 120 bpm,
// then 240 bpm) and the frames at 44100 Hz where they must sound, rounded to the nearest.
constexpr int64_t kTicks[] = {0, 1, 3, 95, 192, 193, 300};
constexpr int64_t kFrames[] = {0, 230, 689, 21820, 44100, 44215, 56503};
constexpr int64_t kEndFrame = 57652;  // tick 310
constexpr int64_t kQuietFrames = 4410;

std::vector<unsigned char> timing_song() {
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
std::vector<unsigned char> held_song(bool drone) {
  SmfTrackWriter t;
  if (drone) t.channel(0, 0xB0, 1, 127);
  t.channel(0, 0x90, 60, 100);
  t.end(96);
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

  ToolRun render(const std::string& song, const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT};
    args.insert(args.end(), more.begin(), more.end());
    return run_halvern(args);
  }

  Audio rendered(const std::string& song, std::vector<std::string> more = {}) {
    std::string out = dir + "/out.wav";
    more.insert(more.begin(), {"--format", "float"});
    ToolRun r = render(song, out, more);
    EXPECT_EQ(r.status, 0) << r.err;
    Audio a;
    EXPECT_TRUE(read_audio(out, a));
    return a;
  }
};

std::vector<int64_t> onsets(const Audio& a) {
  std::vector<int64_t> frames;
  for (long long i = 0; i < a.frames(); ++i)
    if (a.samples[static_cast<size_t>(i) * 2] == 0.5f) frames.push_back(i);
  return frames;
}

TEST_F(HalvernTool, NotesSoundAtTheirExactFramesAtAnyBlockSize) {
  std::string song = file("timing.mid", timing_song());
  std::vector<unsigned char> first;
  for (const char* block : {"1", "7", "64", "512", "4096"}) {
    SCOPED_TRACE(block);
    std::string out = dir + "/b" + block + ".wav";
    ToolRun r = render(song, out, {"--format", "float", "--block", block});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a;
    ASSERT_TRUE(read_audio(out, a));
    EXPECT_EQ(onsets(a), std::vector<int64_t>(std::begin(kFrames), std::end(kFrames)));
    // The song ends at the end of its track; the tail stops after 100 ms of silence.
    EXPECT_EQ(a.frames(), kEndFrame + kQuietFrames);
    std::vector<unsigned char> bytes = read_bytes(out);
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << "the same song must give the same bytes";
  }
}

TEST_F(HalvernTool, TailReleasesHeldNotesAndStopsAtItsCap) {
  struct Case { const char* what; bool drone; const char* tail; int64_t frames; };
  const Case cases[] = {
      {"held note released at the end", false, "10", 22050 + kQuietFrames},
      {"drone capped by the tail", true, "0.5", 22050 + 22050},
      {"no tail", true, "0", 22050},
  };
  for (const Case& c : cases) {
    Audio a = rendered(file("held.mid", held_song(c.drone)), {"--tail", c.tail});
    EXPECT_EQ(a.frames(), c.frames) << c.what;
  }
}

TEST_F(HalvernTool, ProgramByIndexOrNameAndPatchFilesReachThePlugin) {
  std::string song = file("held.mid", held_song(false));
  Patch p{};
  patch_stamp_header(p);
  std::vector<unsigned char> v2(sizeof p);
  std::memcpy(v2.data(), &p, sizeof p);
  p.version = 1;
  std::vector<unsigned char> v1(sizeof p);
  std::memcpy(v1.data(), &p, sizeof p);
  std::string patch_v1 = file("v1.bin", v1), patch_v2 = file("v2.bin", v2);
  struct Case { std::vector<std::string> args; float mark; };
  const Case cases[] = {
      {{}, 1 / 8.0f},
      {{"--program", "Beta"}, 2 / 8.0f},
      {{"--program", "2"}, 3 / 8.0f},
      // Host state takes only version 2, so a version-1 file arrives as version 2.
      {{"--patch", patch_v1}, 1 / 8.0f + 2 / 64.0f},
      {{"--program", "Gamma", "--patch", patch_v2}, 3 / 8.0f + 2 / 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "defaults" : c.args.back());
    Audio a = rendered(song, c.args);
    ASSERT_GT(a.frames(), 0);
    EXPECT_NEAR(a.samples[1], c.mark + 0.001f, 1e-6f);
  }
}

TEST_F(HalvernTool, WritesEveryFormatAndReportsTheRender) {
  std::string song = file("timing.mid", timing_song());
  struct Case { const char* name; std::vector<std::string> args; int format; };
  const Case cases[] = {
      {"a.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"b.WAV", {"--format", "wav16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"c.wav", {"--format", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"d.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"e.audio", {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = render(song, dir + "/" + c.name, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("s of audio"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    Audio a;
    ASSERT_TRUE(read_audio(dir + "/" + c.name, a));
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.frames(), kEndFrame + kQuietFrames);
    EXPECT_EQ(a.rate, 44100);
  }
  ToolRun r = render(song, dir + "/f.wav", {"--rate", "96000"});
  Audio a;
  ASSERT_TRUE(read_audio(dir + "/f.wav", a));
  EXPECT_EQ(a.rate, 96000);
}

TEST_F(HalvernTool, ProgramsListsTheBank) {
  ToolRun r = run_halvern({"programs", "--plugin", TEST_INSTRUMENT});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  0  Alpha\n  1  Beta\n  2  Gamma\n");
}

TEST_F(HalvernTool, ErrorsGiveOneMessageAndLeaveNoOutput) {
  std::string song = file("song.mid", timing_song());
  std::vector<unsigned char> bytes = timing_song();
  bytes.resize(bytes.size() / 2);
  std::string truncated = file("cut.mid", bytes);
  std::string text = file("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<unsigned char> f2 = timing_song();
  f2[9] = 2;
  std::string format2 = file("f2.mid", f2);
  SmfTrackWriter far;
  for (int64_t i = 1; i <= 4096; ++i) far.channel(i * 0x0FFFFFFF, 0x90, 60, i % 2 ? 100 : 0);
  std::string endless = file("endless.mid", smf_file(0, 96, {far}));
  std::string short_patch = file("short.bin", std::vector<unsigned char>(100, 0));
  std::string zero_patch = file("zero.bin", std::vector<unsigned char>(312, 0));
  std::string long_patch = file("long.bin", std::vector<unsigned char>(313, 0));
  std::filesystem::create_directory(dir + "/folder.wav");
  const std::string out = dir + "/out.wav";
  struct Case { const char* what; std::vector<std::string> args; const char* message; };
  const Case cases[] = {
      {"missing song", {"render", dir + "/none.mid", "-o", out, "--plugin", TEST_INSTRUMENT}, "cannot read"},
      {"not a MIDI file", {"render", text, "-o", out, "--plugin", TEST_INSTRUMENT}, "not a Standard MIDI File"},
      {"truncated MIDI file", {"render", truncated, "-o", out, "--plugin", TEST_INSTRUMENT}, "truncated"},
      {"format 2", {"render", format2, "-o", out, "--plugin", TEST_INSTRUMENT}, "format 2"},
      {"song of absurd length", {"render", endless, "-o", out, "--plugin", TEST_INSTRUMENT}, "at most 24 hours"},
      {"no module there", {"render", song, "-o", out, "--plugin", dir + "/none.so"}, "no plug-in module at"},
      {"not a module", {"render", song, "-o", out, "--plugin", text}, "not a loadable module"},
      {"no entry point", {"render", song, "-o", out, "--plugin", NO_ENTRY_MODULE}, "no VST 2.4 entry point"},
      {"an effect", {"render", song, "-o", out, "--plugin", TEST_EFFECT}, "not a VST 2.4 instrument"},
      {"unknown program", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--program", "Delta"},
       "no program is named \"Delta\""},
      {"program past the bank", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--program", "3"},
       "program 3 does not exist"},
      {"patch too short", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--patch", short_patch},
       "exactly 312 bytes"},
      {"patch too long", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--patch", long_patch},
       "exactly 312 bytes"},
      {"patch without header", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--patch", zero_patch},
       "header"},
      {"missing patch", {"render", song, "-o", out, "--plugin", TEST_INSTRUMENT, "--patch", dir + "/none.bin"},
       "cannot read"},
      {"output folder missing", {"render", song, "-o", dir + "/no/such/out.wav", "--plugin", TEST_INSTRUMENT},
       "cannot write"},
      {"output is a folder", {"render", song, "-o", dir + "/folder.wav", "--plugin", TEST_INSTRUMENT}, "is a folder"},
      {"unknown extension", {"render", song, "-o", dir + "/out.mp3", "--plugin", TEST_INSTRUMENT},
       "cannot tell the audio format"},
      {"programs of a non-module", {"programs", "--plugin", text}, "not a loadable module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before = folder_entries(dir);
    ToolRun r = run_halvern(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(r.status, 128) << "ended by a signal";
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(folder_entries(dir).size(), before.size()) << "a file was left behind";
  }
}

}  // namespace
