// The README's main job: the example song through the real Halvern module, checked for
// length, level, stereo movement and identical bytes on a second render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/hosted_plugin.h"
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
    // The summary alone: no clipping, no invalid samples, not silent.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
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

// The bytes of one factory program as the plug-in hands them to a host: a patch record.
std::vector<unsigned char> program_record(int32_t program) {
  HostedPlugin h;
  if (!hosted_open(h, HALVERN_MODULE)) return {};
  hosted_dispatch(h, effSetProgram, 0, program);
  std::vector<unsigned char> record = hosted_get_chunk(h, true);
  hosted_close(h);
  return record;
}

TEST(RenderExample, APatchFileSoundsLikeTheProgramItWasTakenFrom) {
  std::string dir = make_temp_folder();
  std::vector<unsigned char> record = program_record(3);
  ASSERT_EQ(record.size(), 312u);
  std::vector<unsigned char> v1 = record;
  v1[0] = 1;  // version 1 files carry the same layout
  write_bytes(dir + "/v2.bin", record);
  write_bytes(dir + "/v1.bin", v1);
  const std::vector<std::vector<std::string>> ways = {
      {"--program", "3"}, {"--patch", dir + "/v2.bin"}, {"--patch", dir + "/v1.bin"}};
  std::vector<std::vector<unsigned char>> files;
  for (const auto& way : ways) {
    std::vector<std::string> args = {"render", EXAMPLE_SONG, "-o", dir + "/out.wav", "--plugin", HALVERN_MODULE,
                                     "--tail", "2"};
    args.insert(args.end(), way.begin(), way.end());
    ToolRun r = run_halvern(args);
    ASSERT_EQ(r.status, 0) << r.err;
    files.push_back(read_bytes(dir + "/out.wav"));
  }
  EXPECT_TRUE(files[1] == files[0]) << "the patch file does not sound like its program";
  EXPECT_TRUE(files[2] == files[0]) << "the version-1 patch file does not sound like its program";
  remove_folder(dir);
}

// The factory bank and one program as a host would save them, loaded again the way a host
// loads them, sound exactly like the factory program; the bank has the chunk form's layout.
TEST(RenderExample, AnExportedBankPlaysLikeTheFactoryBank) {
  std::string dir = make_temp_folder();
  ToolRun e = run_halvern({"export", "--bank", "-o", dir + "/factory.fxb", "--plugin", HALVERN_MODULE});
  ASSERT_EQ(e.status, 0) << e.err;
  std::vector<unsigned char> bank = read_bytes(dir + "/factory.fxb");
  ASSERT_EQ(bank.size(), 156u + 4 + 10296);
  EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FBCh");
  EXPECT_EQ(std::string(bank.begin() + 16, bank.begin() + 20), "kqzd");
  EXPECT_EQ(bank[27], 33);  // programs
  ToolRun p = run_halvern({"export", "--program", "Strings 1", "-o", dir + "/strings.fxp", "--plugin", HALVERN_MODULE});
  ASSERT_EQ(p.status, 0) << p.err;
  std::vector<std::vector<unsigned char>> files;
  for (const std::vector<std::string>& way : {std::vector<std::string>{"--program", "Strings 1"},
                                              {"--preset", dir + "/factory.fxb", "--program", "Strings 1"},
                                              {"--preset", dir + "/strings.fxp"}}) {
    std::vector<std::string> args = {"render", EXAMPLE_SONG, "-o", dir + "/out.wav", "--plugin", HALVERN_MODULE, "--tail", "2"};
    args.insert(args.end(), way.begin(), way.end());
    ToolRun r = run_halvern(args);
    ASSERT_EQ(r.status, 0) << r.err;
    files.push_back(read_bytes(dir + "/out.wav"));
  }
  EXPECT_TRUE(files[0] == files[1]) << "the exported bank does not sound like the factory bank";
  EXPECT_TRUE(files[0] == files[2]) << "the exported program does not sound like the factory program";
  ToolRun again = run_halvern({"export", "--bank", "--preset", dir + "/factory.fxb", "-o", dir + "/again.fxb", "--plugin", HALVERN_MODULE});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(read_bytes(dir + "/again.fxb") == bank);
  remove_folder(dir);
}

// Instances of the module rendering at once do not disturb one another: each song of a
// parallel batch is the same, byte for byte, as that song rendered alone.
TEST(RenderExample, ParallelInstancesRenderLikeOne) {
  std::string dir = make_temp_folder();
  std::vector<unsigned char> song = read_bytes(EXAMPLE_SONG);
  for (const char* name : {"a.mid", "b.mid", "c.mid"}) write_bytes(dir + "/" + name, song);
  ToolRun alone = run_halvern({"render", dir + "/a.mid", "-o", dir + "/alone.wav", "--plugin", HALVERN_MODULE, "--tail", "1"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  ToolRun batch = run_halvern({"render", dir, "--output-dir", dir + "/out", "-j", "3", "--plugin", HALVERN_MODULE, "--tail", "1"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    EXPECT_TRUE(read_bytes(dir + "/out/" + name) == read_bytes(dir + "/alone.wav")) << name;
  remove_folder(dir);
}

// info tells why a host sees Halvern's parameter names, and prints the same as JSON.
TEST(RenderExample, InfoExplainsTheNameTable) {
  ToolRun r = run_halvern({"info", "--plugin", HALVERN_MODULE});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("as the plug-in's fixed name table gives them"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Halvern's table calls P0 \"Level\" with the label \"[%]\""), std::string::npos) << r.out;
  ToolRun j = run_halvern({"info", "--json", "--plugin", HALVERN_MODULE});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_NE(j.out.find("\"effect_name\": \"zin047(Halvern)\""), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("{\"index\": 0, \"name\": \"Level\", \"label\": \"[%]\""), std::string::npos) << j.out;
}

}  // namespace
