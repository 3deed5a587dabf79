// The rules every subcommand shares: how a program is chosen, how rates are written, how a
// format and a file name agree, where a bare module name is looked up, and that the host
// side switches a plug-in on and off in pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <sndfile.h>

#include "tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// The stand-in marks (program + 1) / 8 on the right channel at each note-on.
int32_t program_heard(const Audio& a) { return static_cast<int32_t>(std::lround(a.samples[1] * 8.0f - 0.008f)) - 1; }

TEST_F(HalvernTool, OneProgramRuleForRenderExportAndSnapshot) {
  std::string song = file("held.mid", held_song(false));
  struct Case { const char* plugin; const char* text; int32_t program; const char* error; };
  const Case cases[] = {
      {TEST_INSTRUMENT, "Beta", 1, nullptr},
      {TEST_INSTRUMENT, "gamma", 2, nullptr},   // no exact match: the one match ignoring case
      {TEST_INSTRUMENT, "0", 0, nullptr},
      {TEST_PARAMS, "ALPHA", 1, nullptr},       // the exact name wins over a match ignoring case
      {TEST_PARAMS, "alpha", -1, "the program name \"alpha\" is ambiguous: it matches 0 \"Alpha\", 1 \"ALPHA\""},
      {TEST_INSTRUMENT, "Delta", -1, "no program is named \"Delta\"; give a slot number 0 to 2 or a name"},
      {TEST_INSTRUMENT, "7", -1, "program 7 does not exist; give a slot number 0 to 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = dir + "/p.wav";
    ToolRun r = run_halvern({"render", song, "-o", out, "--format", "float", "--plugin", c.plugin, "--program", c.text});
    ToolRun e = run_halvern({"export", "--plugin", c.plugin, "--program", c.text, "-o", dir + "/p.fxp"});
    if (c.error) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind(std::string("halvern: ") + c.error, 0), 0u) << r.err;
      EXPECT_EQ(e.err, r.err) << "export words it the same";
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e.status, 0) << e.err;
    Audio a;
    ASSERT_TRUE(read_audio(out, a));
    EXPECT_EQ(program_heard(a), c.program);
  }
  // The snapshot draws the synth's own bank and takes names by the same rule.
  ToolRun s = run_halvern({"snapshot", "-o", dir + "/panel.png", "--program", "STRINGS 1"});
  EXPECT_EQ(s.status, 0) << s.err;
  ToolRun bad = run_halvern({"snapshot", "-o", dir + "/panel2.png", "--program", "Nothing"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("halvern: no program is named \"Nothing\"; give a slot number 0 to 32", 0), 0u) << bad.err;
  ToolRun empty = run_halvern({"snapshot", "-o", dir + "/panel3.png", "--program", ""});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("the program name is empty"), std::string::npos) << empty.err;
}

TEST_F(HalvernTool, RatesTakeHzOrKilohertz) {
  std::string song = file("held.mid", held_song(false));
  const std::pair<const char*, int> cases[] = {{"44.1k", 44100}, {"48k", 48000}, {"96000", 96000}, {"22.05K", 22050}};
  for (const auto& [text, hz] : cases) {
    Audio a = rendered(song, {"--rate", text});
    EXPECT_EQ(a.rate, hz) << text;
  }
}

TEST_F(HalvernTool, TheFormatFollowsTheNameUnlessGivenWithAWarning) {
  std::string song = file("held.mid", held_song(false));
  struct Case { const char* name; std::vector<std::string> args; int format; bool warns; };
  const Case cases[] = {
      {"a.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, false},
      {"b.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false},
      {"c.au", {}, SF_FORMAT_AU | SF_FORMAT_PCM_24, false},
      {"d.wav", {"--format", "wav16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
      {"e.wav", {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
      {"f.flac", {"--format", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = render(song, dir + "/" + c.name, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("halvern: warning: writing") != std::string::npos, c.warns) << r.err;
    Audio a;
    ASSERT_TRUE(read_audio(dir + "/" + c.name, a));
    EXPECT_EQ(a.format, c.format);
  }
}

TEST_F(HalvernTool, ABareModuleNameIsLookedUpWhereHostsLook) {
  // The same name in several folders: the two stand-ins tell which one was loaded by
  // their program names.
  for (const char* sub : {"vst", "lxvst", "home/.vst", "empty"}) fs::create_directories(dir + "/" + sub);
  fs::copy_file(TEST_INSTRUMENT, dir + "/vst/Stand.so");
  fs::copy_file(TEST_PARAMS, dir + "/lxvst/Stand.so");
  fs::copy_file(TEST_PARAMS, dir + "/home/.vst/Other.so");
  const std::string home = "HOME=" + dir + "/home";
  struct Case { const char* what; std::vector<std::string> env; const char* name; const char* second_program; };
  const Case cases[] = {
      {"VST_PATH first", {"VST_PATH=" + dir + "/empty:" + dir + "/vst", "LXVST_PATH=" + dir + "/lxvst", home}, "Stand", "Beta"},
      {"then LXVST_PATH", {"VST_PATH=" + dir + "/empty", "LXVST_PATH=" + dir + "/lxvst", home}, "Stand.so", "ALPHA"},
      {"then ~/.vst", {"VST_PATH=", "LXVST_PATH=", home}, "Other", "ALPHA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = run_halvern({"programs", "--plugin", c.name}, with_env(c.env));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("1  ") + c.second_program + "\n"), std::string::npos) << r.out;
  }
  ToolRun missing = run_halvern({"programs", "--plugin", "Nowhere"}, with_env({"VST_PATH=", "LXVST_PATH=", home}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no plug-in module named Nowhere in VST_PATH, LXVST_PATH, ~/.vst, /usr/local/lib/vst, /usr/lib/vst"),
            std::string::npos)
      << missing.err;
}

// The system folders come after the user's: /usr/local/lib/vst (here a tmpfs in a private
// mount namespace, so the machine's own folders stay untouched) is searched after ~/.vst.
TEST_F(HalvernTool, SystemModuleFoldersComeLast) {
  fs::create_directories(dir + "/home/.vst");
  fs::copy_file(TEST_INSTRUMENT, dir + "/home/.vst/Mine.so");
  const std::string script =
      "mount -t tmpfs tmpfs /usr/local/lib && mkdir /usr/local/lib/vst && cp \"$0\" /usr/local/lib/vst/Mine.so && "
      "cp \"$0\" /usr/local/lib/vst/System.so && exec \"$@\"";
  auto programs = [&](const char* name) {
    return run_program({"unshare", "-m", "sh", "-c", script, TEST_PARAMS, HALVERN_TOOL, "programs", "--plugin", name},
                       with_env({"VST_PATH=", "LXVST_PATH=", "HOME=" + dir + "/home"}));
  };
  if (run_program({"unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /usr/local/lib"}).status != 0)
    GTEST_SKIP() << "no private mount namespace here (needs unshare -m and mount rights)";
  ToolRun mine = programs("Mine");
  ASSERT_EQ(mine.status, 0) << mine.err;
  EXPECT_NE(mine.out.find("1  Beta\n"), std::string::npos) << "~/.vst comes before /usr/local/lib/vst: " << mine.out;
  ToolRun system = programs("System");
  ASSERT_EQ(system.status, 0) << system.err;
  EXPECT_NE(system.out.find("1  ALPHA\n"), std::string::npos) << system.out;
}

// The stand-in prints an assertion, as some instruments do, when it is suspended while off
// or resumed while on.
TEST_F(HalvernTool, EveryCommandSwitchesThePluginOnAndOffInPairs) {
  std::string song = file("held.mid", held_song(false));
  const std::vector<std::vector<std::string>> commands = {
      {"render", song, "-o", dir + "/a.wav", "--plugin", TEST_INSTRUMENT, "--program", "Beta"},
      {"render", song, "--output-dir", dir + "/many", "-j", "2", "--plugin", TEST_INSTRUMENT},
      {"programs", "--plugin", TEST_INSTRUMENT},
      {"info", "--plugin", TEST_INSTRUMENT},
      {"export", "--bank", "-o", dir + "/b.fxb", "--plugin", TEST_INSTRUMENT},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    ToolRun r = run_halvern(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("assertion failed"), std::string::npos) << r.err;
  }
}

}  // namespace
