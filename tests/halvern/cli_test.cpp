// The halvern tool as a user meets it, driving a stand-in instrument whose output shows
// what it received: frames of the notes, the program, the patch, the tail; and every
// error a user can act on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <sndfile.h>

#include "patch/patch.h"
#include "tool_fixture.h"

namespace {

std::vector<int64_t> onsets(const Audio& a) {
  std::vector<int64_t> frames;
  for (long long i = 0; i < a.frames(); ++i)
    if (a.samples[static_cast<size_t>(i) * 2] == 0.5f) frames.push_back(i);
  return frames;
}

TEST_F(HalvernTool, NotesSoundAtTheirExactFramesAtAnyBlockSize) {
  std::string song = file("timing.mid", timing_song());
  std::vector<unsigned char> first;
  // The sizes cover one frame per block, a size that divides nothing evenly, and blocks large
  // enough to hold several events, so a delta counted from the wrong block start would move an
  // onset.
  for (const char* block : {"1", "7", "64", "512", "4096"}) {
    SCOPED_TRACE(block);
    std::string out = dir + "/b" + block + ".wav";
    // Float output brings the 0.5 marks back unrounded, which onsets relies on.
    ToolRun r = render(song, out, {"--format", "float", "--block", block});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio a;
    ASSERT_TRUE(read_audio(out, a));
    EXPECT_EQ(onsets(a), std::vector<int64_t>(std::begin(kFrames), std::end(kFrames)));
    // The song ends at the end of its track; the tail stops after 100 ms of silence.
    EXPECT_EQ(a.frames(), kEndFrame + kQuietFrames);
    std::vector<unsigned char> bytes = read_bytes(out);
    // The first pass stores its bytes and compares them with themselves; the later passes are the
    // real check against block size 1.
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << "the same song must give the same bytes";
  }
}

TEST_F(HalvernTool, TailReleasesHeldNotesAndStopsAtItsCap) {
  struct Case { const char* what; bool drone; const char* tail; int64_t frames; };
  // The song lasts 22050 frames, half a second at 44100 Hz. The released note ends by silence long
  // before its 10 s cap, the drone never falls silent and so uses its whole 0.5 s tail, another
  // 22050 frames, and a tail of 0 adds nothing, not even the quiet stretch.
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
  // The header has to be stamped before the copies are made, as the tool refuses a patch without
  // one.
  patch_stamp_header(p);
  std::vector<unsigned char> v2(sizeof p);
  std::memcpy(v2.data(), &p, sizeof p);
  // Changed only after v2 was copied, so the two files hold the same patch and differ in the
  // version field alone.
  p.version = 1;
  std::vector<unsigned char> v1(sizeof p);
  std::memcpy(v1.data(), &p, sizeof p);
  std::string patch_v1 = file("v1.bin", v1), patch_v2 = file("v2.bin", v2);
  struct Case { std::vector<std::string> args; float mark; };
  // The mark is (program + 1) / 8, plus the patch version / 64 when a patch arrived. Gamma is
  // program 2, so with a patch it gives 3/8 + 2/64 = 0.40625. The sum shows that loading a patch
  // keeps the chosen program and that choosing a program does not drop the patch.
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
    // Guards the read of samples[1] below, the right channel of frame 0, where the first note
    // starts.
    ASSERT_GT(a.frames(), 0);
    EXPECT_NEAR(a.samples[1], c.mark + 0.001f, 1e-6f);
  }
}

TEST_F(HalvernTool, WritesEveryFormatAndReportsTheRender) {
  std::string song = file("timing.mid", timing_song());
  struct Case { const char* name; std::vector<std::string> args; int format; };
  // A .wav name without --format means 24 bits. The name e.audio says nothing about a format, so
  // that case works only because --format is given.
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
    // The summary goes to stderr, so stdout stays free for audio.
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Just the wording is checked, since the speed depends on the machine.
    EXPECT_NE(r.err.find("s of audio"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x real time"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    Audio a;
    ASSERT_TRUE(read_audio(dir + "/" + c.name, a));
    EXPECT_EQ(a.format, c.format);
    EXPECT_EQ(a.frames(), kEndFrame + kQuietFrames);
    EXPECT_EQ(a.rate, 44100);
  }
  // A rate other than the default of 44100 must reach the file's header.
  ToolRun r = render(song, dir + "/f.wav", {"--rate", "96000"});
  Audio a;
  ASSERT_TRUE(read_audio(dir + "/f.wav", a));
  EXPECT_EQ(a.rate, 96000);
}

TEST_F(HalvernTool, ProgramsListsTheBank) {
  ToolRun r = run_halvern({"programs", "--plugin", TEST_INSTRUMENT});
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole text is compared, so the column layout and the slot numbers, which count from 0, are
  // part of what scripts may rely on. These numbers are the ones --program takes.
  EXPECT_EQ(r.out, "  0  Alpha\n  1  Beta\n  2  Gamma\n");
}

TEST_F(HalvernTool, ErrorsGiveOneMessageAndLeaveNoOutput) {
  std::string song = file("song.mid", timing_song());
  std::vector<unsigned char> bytes = timing_song();
  // Half the file keeps the header intact, so the reader gets past the signature and must notice
  // that the track data ends early.
  bytes.resize(bytes.size() / 2);
  std::string truncated = file("cut.mid", bytes);
  std::string text = file("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<unsigned char> f2 = timing_song();
  // The header starts with a four-byte signature and a four-byte length; the format follows as a
  // big-endian number in bytes 8 and 9, so this sets its low byte.
  f2[9] = 2;
  std::string format2 = file("f2.mid", f2);
  SmfTrackWriter far;
  // 0x0FFFFFFF is the largest delta a MIDI file can store, and 4096 of them make about 1.1e12
  // ticks. At 96 ticks per quarter and the default 120 bpm that is some 5.7e9 seconds, far past
  // the limit. The 64-bit counter keeps the product from overflowing, and velocity 0 on even steps
  // releases the note.
  for (int64_t i = 1; i <= 4096; ++i) far.channel(i * 0x0FFFFFFF, 0x90, 60, i % 2 ? 100 : 0);
  std::string endless = file("endless.mid", smf_file(0, 96, {far}));
  // A patch file is 312 bytes. The sizes 100 and 313 fail the length check from both sides, while
  // 312 zero bytes pass it and so reach the header check.
  std::string short_patch = file("short.bin", std::vector<unsigned char>(100, 0));
  std::string zero_patch = file("zero.bin", std::vector<unsigned char>(312, 0));
  std::string long_patch = file("long.bin", std::vector<unsigned char>(313, 0));
  // The folder's name has a valid extension, so the error must come from its being a folder and
  // not from the format choice.
  std::filesystem::create_directory(dir + "/folder.wav");
  const std::string out = dir + "/out.wav";
  const std::string I = TEST_INSTRUMENT;
  struct Case { const char* what; std::vector<std::string> args; int status; std::string message; };
  // Rows are built to fail for the one reason they name. Several status 2 rows give no --plugin,
  // so the command line must be judged before a module is needed. The rates show three separate
  // checks: "fast" is no number, 1k is 1000 Hz and out of range, and 44.1005k is 44100.5 Hz, not
  // whole. The short -o is reported under its long name, --output.
  const Case cases[] = {
      {"missing song", {"render", dir + "/none.mid", "-o", out, "--plugin", I}, 1, "cannot read"},
      {"not a MIDI file", {"render", text, "-o", out, "--plugin", I}, 1, "not a Standard MIDI File"},
      {"truncated MIDI file", {"render", truncated, "-o", out, "--plugin", I}, 1, "truncated"},
      {"format 2", {"render", format2, "-o", out, "--plugin", I}, 1, "format 2"},
      {"song of absurd length", {"render", endless, "-o", out, "--plugin", I}, 1, "at most 24 hours"},
      {"no module there", {"render", song, "-o", out, "--plugin", dir + "/none.so"}, 1, "no plug-in module at"},
      {"not a module", {"render", song, "-o", out, "--plugin", text}, 1, "not a loadable module"},
      {"no entry point", {"render", song, "-o", out, "--plugin", NO_ENTRY_MODULE}, 1, "no VST 2.4 entry point"},
      {"an effect", {"render", song, "-o", out, "--plugin", TEST_EFFECT}, 1, "not a VST 2.4 instrument"},
      {"unknown program", {"render", song, "-o", out, "--plugin", I, "--program", "Delta"}, 1,
       "no program is named \"Delta\""},
      {"program past the bank", {"render", song, "-o", out, "--plugin", I, "--program", "3"}, 1,
       "program 3 does not exist"},
      {"patch too short", {"render", song, "-o", out, "--plugin", I, "--patch", short_patch}, 1, "exactly 312 bytes"},
      {"patch too long", {"render", song, "-o", out, "--plugin", I, "--patch", long_patch}, 1, "exactly 312 bytes"},
      {"patch without header", {"render", song, "-o", out, "--plugin", I, "--patch", zero_patch}, 1, "header"},
      {"missing patch", {"render", song, "-o", out, "--plugin", I, "--patch", dir + "/none.bin"}, 1, "cannot read"},
      {"output folder missing", {"render", song, "-o", dir + "/no/such/out.wav", "--plugin", I}, 1,
       "the folder " + dir + "/no/such does not exist"},
      {"output is a folder", {"render", song, "-o", dir + "/folder.wav", "--plugin", I}, 1, "is a folder"},
      {"programs of a non-module", {"programs", "--plugin", text}, 1, "not a loadable module"},
      // The command line itself is wrong: status 2, in the tool's own words.
      {"no subcommand", {}, 2, "give a subcommand: "},
      {"unknown subcommand", {"play", song}, 2, "unknown subcommand \"play\""},
      {"unknown option of render", {"render", song, "-o", out, "--speed", "2"}, 2, "unknown option --speed for render"},
      {"render without a song", {"render", "-o", out}, 2, "render needs a MIDI file"},
      {"render without an output", {"render", song}, 2, "render needs -o FILE"},
      {"-o with two songs", {"render", song, song, "-o", out}, 2, "-o names one file, but 2 songs"},
      {"-o and --output-dir", {"render", song, "-o", out, "--output-dir", dir}, 2, "either -o FILE or --output-dir"},
      {"unknown extension", {"render", song, "-o", dir + "/out.mp3", "--plugin", I}, 2, "cannot tell the audio format"},
      {"unknown format", {"render", song, "-o", out, "--format", "mp3"}, 2, "--format takes wav16"},
      {"rate not a number", {"render", song, "-o", out, "--rate", "fast"}, 2, "--rate takes a sample rate in Hz"},
      {"rate out of range", {"render", song, "-o", out, "--rate", "1k"}, 2, "--rate 1k is out of range"},
      {"rate not whole", {"render", song, "-o", out, "--rate", "44.1005k"}, 2, "not a whole number of Hz"},
      {"block of zero", {"render", song, "-o", out, "--block", "0"}, 2, "--block 0 is out of range"},
      {"no workers", {"render", song, "-o", out, "-j", "0"}, 2, "-j 0 is out of range"},
      {"tail too long", {"render", song, "-o", out, "--tail", "1e9"}, 2, "--tail 1e9 is out of range"},
      {"unknown dither", {"render", song, "-o", out, "--dither", "shaped"}, 2, "--dither takes none or tpdf"},
      {"gain and normalize", {"render", song, "-o", out, "--gain", "-3", "--normalize"}, 2, "either --gain or --normalize"},
      {"empty program", {"render", song, "-o", out, "--plugin", I, "--program", ""}, 2, "--program is empty"},
      {"option without its value", {"render", song, "-o"}, 2, "halvern: --output needs a value"},
      {"stdin twice", {"render", "-", "-", "--output-dir", dir}, 2, "stdin can be read once only"},
      {"snapshot without output", {"snapshot"}, 2, "snapshot needs -o FILE.png"},
      {"unknown option of programs", {"programs", "--all"}, 2, "unknown option --all for programs"},
      {"export without a choice", {"export", "-o", dir + "/a.fxp", "--plugin", I}, 2, "either --program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted afresh for each case, because dir already holds the inputs made above and
    // folder.wav.
    std::vector<std::string> before = folder_entries(dir);
    ToolRun r = run_halvern(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // rfind from position 0 matches at the start only, so this is a prefix test; with the newline
    // count below it pins the output to one message.
    EXPECT_EQ(r.err.rfind("halvern: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The count also catches a leftover temporary file, whatever its name, which a check for out
    // alone would miss.
    EXPECT_EQ(folder_entries(dir).size(), before.size()) << "a file was left behind";
  }
}

TEST_F(HalvernTool, VersionAndHelpAnswerOnStdout) {
  ToolRun v = run_halvern({"--version"});
  EXPECT_EQ(v.status, 0);
  // Only the prefix is fixed, so a new version number does not break the test.
  EXPECT_EQ(v.out.rfind("halvern ", 0), 0u) << v.out;
  EXPECT_TRUE(v.err.empty()) << v.err;
  ToolRun h = run_halvern({"render", "--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--output-dir"), std::string::npos) << h.out;
}

}  // namespace
