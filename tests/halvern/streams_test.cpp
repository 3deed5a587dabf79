// halvern in a pipeline: the song from stdin, the audio to stdout (Sun AU, which streams,
// unless a format is given), messages only on stderr, -q for silence, and JSON for scripts.
#include <gtest/gtest.h>

#include "tool_fixture.h"

namespace {

// The two WAVs are compared byte for byte, so neither header nor samples may depend on where the
// song came from. An empty stdin must fail with status 1, and rfind limited to position 0 accepts
// the message only at the very start of stderr.
TEST_F(HalvernTool, SongFromStdinRendersLikeTheFile) {
  std::string song = file("timing.mid", timing_song());
  ASSERT_EQ(render(song, dir + "/file.wav").status, 0);
  ToolRun r = render("-", dir + "/stdin.wav", {}, with_stdin(song));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir + "/file.wav") == read_bytes(dir + "/stdin.wav"));
  ToolRun bad = render("-", dir + "/bad.wav", {}, with_stdin("/dev/null"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("halvern: stdin: ", 0), 0u) << bad.err;
}

// Through a real pipe, which cannot seek: AU streams, WAV arrives whole.
TEST_F(HalvernTool, AudioToStdoutThroughAPipe) {
  std::string song = file("timing.mid", timing_song());
  struct Case { const char* to; std::vector<std::string> args; const char* like; };
  // The last field names the file rendered for comparison; the same options go to both renders.
  const Case cases[] = {{"-", {}, "x.au"},
                        {"-", {"--format", "wav16"}, "x.wav"},
                        {"-", {"--format", "flac"}, "x.flac"},
                        {"/dev/stdout", {}, "x.au"},  // a name for the open descriptor is the same stream
                        {"/dev/fd/1", {"--format", "wav24"}, "x.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " " + c.like);
    // The shell takes the words after the command as $0 to $3, so the paths need no escaping
    // beyond the double quotes. The target and options are pasted in bare, which works because
    // those in the table hold no spaces or shell characters.
    std::string command = std::string("\"$0\" render \"$1\" -o ") + c.to + " --plugin \"$2\"";
    for (const std::string& a : c.args) command += " " + a;
    command += " | cat > \"$3\"";
    ToolRun r = run_program({"sh", "-c", command, HALVERN_TOOL, song, TEST_INSTRUMENT, dir + "/piped"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(c.to == std::string("-") ? "stdout" : c.to) + ": "), std::string::npos)
        << "the summary goes to stderr: " << r.err;
    ASSERT_EQ(render(song, dir + "/" + c.like, c.args).status, 0);
    Audio piped, named;
    // Decoded samples are compared instead of bytes, since a header written to a pipe may lack the
    // length that a seekable file gets.
    ASSERT_TRUE(read_audio(dir + "/piped", piped));
    ASSERT_TRUE(read_audio(dir + "/" + c.like, named));
    EXPECT_EQ(piped.format, named.format);
    EXPECT_TRUE(piped.samples == named.samples);
  }
}

TEST_F(HalvernTool, QuietLeavesOnlyWarningsAndErrors) {
  std::string song = file("timing.mid", timing_song());
  ToolRun r = render(song, dir + "/q.wav", {"-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  // The test instrument puts 0.5 on the left at each note-on, so a gain of 40 should provoke a
  // warning, which -q must let through.
  ToolRun loud = render(song, dir + "/l.wav", {"-q", "--gain", "40"});
  EXPECT_NE(loud.err.find("halvern: warning: "), std::string::npos);
}

TEST_F(HalvernTool, ProgramsAndInfoSpeakJson) {
  ToolRun p = run_halvern({"programs", "--json", "--plugin", TEST_INSTRUMENT});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "[\n  {\"index\": 0, \"name\": \"Alpha\"},\n  {\"index\": 1, \"name\": \"Beta\"},\n"
                   "  {\"index\": 2, \"name\": \"Gamma\"}\n]\n");
  ToolRun i = run_halvern({"info", "--json", "--plugin", TEST_INSTRUMENT});
  ASSERT_EQ(i.status, 0) << i.err;
  // These values come from the test plug-in: its ID 0x54496e73 spells TIns byte by byte, and the
  // label is empty because its dispatcher answers 0 to that request without writing text.
  for (const char* part : {"\"effect_name\": \"Test Instrument\"", "\"unique_id\": \"TIns\"", "\"version\": 7",
                           "\"flag_names\": [\"CanReplacing\", \"ProgramChunks\", \"IsSynth\"]",
                           "{\"index\": 1, \"name\": \"Param 1\", \"label\": \"\", \"value\": 0, \"display\": \"\"}"})
    EXPECT_NE(i.out.find(part), std::string::npos) << part << "\n" << i.out;
  EXPECT_EQ(i.out.front(), '{');
  EXPECT_EQ(i.out.substr(i.out.size() - 2), "}\n");
}

}  // namespace
