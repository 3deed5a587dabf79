// Rendering many songs in one run: folders and lists of songs, the output folder and its
// naming pattern, parallel workers that give the same bytes as single renders, one line
// per song, and a bad song among good ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sndfile.h>

#include "tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the tool on several songs at once and judges it from outside, by exit status, stderr text
// and the files left in the output folder. The tests write their songs into the fixture's dir and
// pass them as a folder or as a list. Status 1 means that songs failed while the batch ran on, and
// status 2 that the batch was refused before any output existed. Folder contents are compared as
// sorted lists, so the order in which workers finish or the system lists names cannot matter.
std::vector<std::string> sorted_entries(const std::string& path) {
  std::vector<std::string> names = folder_entries(path);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HalvernTool, AFolderRendersInParallelLikeSingleRendersAndABadSongFailsAlone) {
  fs::create_directory(dir + "/songs");
  file("songs/a.mid", timing_song());
  // The upper-case extension must still count as a song.
  file("songs/b.MID", held_song(false));
  file("songs/c.midi", held_song(true));
  // These eight bytes lack the MThd signature, so this song fails on its content although its
  // extension is accepted.
  file("songs/broken.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
  // A file that is not a song is passed over without an error: the total below says 4 songs, not
  // 5.
  file("songs/notes.txt", {'x'});
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    // A folder for each worker count keeps files from the first pass from satisfying the checks of
    // the second.
    const std::string out = dir + "/out" + jobs;
    ToolRun r = run_halvern({"render", dir + "/songs", "--output-dir", out, "-j", jobs, "--plugin", TEST_INSTRUMENT,
                             "--tail", "0.5"});
    EXPECT_EQ(r.status, 1) << "one song failed";
    EXPECT_EQ(sorted_entries(out), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // One line per song (three summaries, one error) and the total.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5) << r.err;
    EXPECT_NE(r.err.find("halvern: " + dir + "/songs/broken.mid: not a Standard MIDI File"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out + "/a.wav: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3 of 4 songs rendered (1 failed)"), std::string::npos) << r.err;
    for (const char* song : {"a.mid", "b.MID", "c.midi"}) {
      const std::string single = dir + "/single.wav";
      // The tail must equal that of the batch, or the lengths would differ and the byte comparison
      // would fail.
      ASSERT_EQ(render(dir + "/songs/" + song, single, {"--tail", "0.5"}).status, 0);
      EXPECT_TRUE(read_bytes(single) == read_bytes(out + "/" + fs::path(song).stem().string() + ".wav")) << song;
    }
  }
}

TEST_F(HalvernTool, ListedSongsTakeTheNamingPattern) {
  std::string a = file("first.mid", timing_song()), b = file("second.mid", held_song(false));
  // Neither made nor made/here exists yet, so the tool has to create both levels. {name} stands
  // for the song's file name without its extension: first.mid becomes first-take.flac.
  ToolRun r = run_halvern({"render", a, b, "--output-dir", dir + "/made/here", "--name", "{name}-take.flac", "--plugin",
                           TEST_INSTRUMENT, "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_EQ(sorted_entries(dir + "/made/here"), (std::vector<std::string>{"first-take.flac", "second-take.flac"}));
  Audio audio;
  ASSERT_TRUE(read_audio(dir + "/made/here/first-take.flac", audio));
  // No --format is given here, so the .flac in the pattern chose the format.
  EXPECT_EQ(audio.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  // Without --name the format decides the extension.
  ASSERT_EQ(run_halvern({"render", a, "--output-dir", dir + "/f", "--format", "flac", "--plugin", TEST_INSTRUMENT}).status, 0);
  EXPECT_EQ(sorted_entries(dir + "/f"), (std::vector<std::string>{"first.flac"}));
}

TEST_F(HalvernTool, EveryFailureInABatchNamesItsSong) {
  std::string a = file("a.mid", held_song(false)), b = file("b.mid", held_song(false));
  // The program is looked up for each song, so one wrong name gives two errors and then the total.
  ToolRun r = run_halvern({"render", a, b, "--output-dir", dir + "/out", "--plugin", TEST_INSTRUMENT, "--program", "Delta", "-j", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("halvern: " + a + ": no program is named \"Delta\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("halvern: " + b + ": no program is named \"Delta\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 of 2 songs rendered (2 failed)"), std::string::npos) << r.err;
  EXPECT_TRUE(folder_entries(dir + "/out").empty());
}

TEST_F(HalvernTool, TwoSongsOfOneNameAreRefusedBeforeRendering) {
  fs::create_directories(dir + "/x");
  fs::create_directories(dir + "/y");
  // The folders differ but the stem is the same, so both songs map to out/song.wav and one would
  // overwrite the other.
  std::string a = file("x/song.mid", held_song(false)), b = file("y/song.mid", held_song(false));
  ToolRun r = run_halvern({"render", a, b, "--output-dir", dir + "/out", "--plugin", TEST_INSTRUMENT});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("would both be written to " + dir + "/out/song.wav"), std::string::npos) << r.err;
  // The missing folder shows that the clash is found before the output folder is created.
  EXPECT_FALSE(fs::exists(dir + "/out"));
}

}  // namespace
