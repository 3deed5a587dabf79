// What an output file does to what is already there: devices and FIFOs are written, links
// followed, modes kept, read-only files and full disks refused without harm, and a killed
// render leaves nothing behind. Through the built tool, for audio and for the snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tool_fixture.h"

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st{};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

std::vector<unsigned char> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> sorted_names(const std::string& folder) {
  std::vector<std::string> names = folder_entries(folder);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HalvernTool, DevicesAreWrittenAsSinksNotReplaced) {
  std::string song = file("held.mid", held_song(false));
  for (const char* device : {"/dev/null"}) {
    ToolRun r = render(song, device);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISCHR(mode_of(device))) << device << " is no longer a device";
  }
  // A user who may not create files in /dev writes into /dev/null all the same (the song
  // comes on stdin, since the test's folder is the superuser's own).
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0) {
    RunSetting as_nobody = with_stdin(song);
    ToolRun r = run_program({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", HALVERN_TOOL, "render", "-",
                             "-o", "/dev/null", "--plugin", TEST_INSTRUMENT}, as_nobody);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  ToolRun full = render(song, "/dev/full", {"--format", "wav24"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "halvern: cannot write /dev/full: no space is left on the device (the disk is full)\n");
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
}

// A reader on the other end gets the whole file, the same bytes as a file of that name;
// WAV, whose header comes last, is built aside first, Sun AU streams as it renders.
TEST_F(HalvernTool, AFifoIsWrittenForItsReader) {
  std::string song = file("timing.mid", timing_song());
  for (const char* format : {"wav16", "au"}) {
    SCOPED_TRACE(format);
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<unsigned char> got;
    std::thread reader([&] { got = read_bytes(fifo); });
    ToolRun r = render(song, fifo, {"--format", format});
    close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // a reader still waiting if the tool failed gets its end
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    ASSERT_EQ(render(song, dir + "/plain", {"--format", format}).status, 0);
    std::vector<unsigned char> plain = read_bytes(dir + "/plain");
    ASSERT_EQ(got.size(), plain.size());
    // A stream's AU header says "length unknown" (all ones) where a file's gives the length.
    if (std::string(format) == "au") std::fill(plain.begin() + 8, plain.begin() + 12, 0xFF);
    EXPECT_TRUE(got == plain);
    fs::remove(fifo);
    fs::remove(dir + "/plain");
  }
}

TEST_F(HalvernTool, ASocketIsWrittenToItsListener) {
  std::string song = file("held.mid", held_song(false));
  const std::string path = dir + "/sock";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::vector<unsigned char> got;
  std::thread reader([&] {
    int c = accept(listener, nullptr, nullptr);
    unsigned char buf[65536];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    close(c);
  });
  ToolRun r = render(song, path);
  if (r.status != 0) {  // release the listener, which the tool never reached
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(c);
  }
  reader.join();
  close(listener);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(got.size(), 24u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 4), ".snd") << "a stream without a name's extension is Sun AU";
}

TEST_F(HalvernTool, LinksAreFollowedAndModesKept) {
  std::string song = file("held.mid", held_song(false));
  file("target.wav", text_bytes("old"));
  chmod((dir + "/target.wav").c_str(), 0640);
  fs::create_symlink("target.wav", dir + "/link.wav");
  fs::create_symlink("link.wav", dir + "/link2.wav");
  fs::create_symlink("fresh.wav", dir + "/dangling.wav");
  ToolRun r = render(song, dir + "/link2.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir + "/link.wav") && fs::is_symlink(dir + "/link2.wav"));
  Audio a;
  EXPECT_TRUE(read_audio(dir + "/target.wav", a)) << "the link's target was not replaced";
  EXPECT_EQ(mode_of(dir + "/target.wav") & 0777, 0640u);
  ASSERT_EQ(render(song, dir + "/dangling.wav").status, 0);
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling.wav"));
  EXPECT_TRUE(read_audio(dir + "/fresh.wav", a)) << "a dangling link gets its target made";
  EXPECT_EQ(folder_entries(dir).size(), 6u) << "a file was left behind";
}

TEST_F(HalvernTool, ReadOnlyFilesAreLeftAlone) {
  std::string song = file("held.mid", held_song(false));
  std::string protect = file("keep.wav", text_bytes("old"));
  chmod(protect.c_str(), 0444);
  ToolRun r = render(song, protect);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "halvern: cannot write " + protect + ": the file is read-only\n");
  EXPECT_TRUE(read_bytes(protect) == text_bytes("old"));
  EXPECT_EQ(folder_entries(dir).size(), 2u);
}

TEST_F(HalvernTool, LongNamesWork) {
  std::string song = file("held.mid", held_song(false));
  const std::string name = std::string(246, 'n') + ".wav";  // 250 characters, near the file system's 255
  ToolRun r = render(song, dir + "/" + name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir + "/" + name));
  EXPECT_EQ(folder_entries(dir).size(), 2u);
}

// A render killed outright (no handler runs) or interrupted leaves neither a partial file
// nor a temporary one, and the old file stays as it was.
TEST_F(HalvernTool, AKilledRenderLeavesNothingBehind) {
  SmfTrackWriter t;
  t.channel(0, 0x90, 60, 100);
  t.end(96 * 2 * 3600);  // an hour at 120 bpm, rendered a frame at a time
  std::string song = file("hour.mid", smf_file(0, 96, {t}));
  std::string old = file("out.wav", text_bytes("old"));
  for (int sig : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ToolRun r = render(song, old, {"--block", "1"}, killed_after(300, sig));
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_TRUE(read_bytes(old) == text_bytes("old"));
    EXPECT_EQ(folder_entries(dir).size(), 2u) << "a file was left behind";
  }
}

// Where files without a name cannot be linked (here: no /proc, hidden by an empty tmpfs in
// a private mount namespace), a short hidden name is used instead; it is gone after a
// render, and after one that is interrupted.
TEST_F(HalvernTool, WithoutUnnamedFilesAHiddenNameIsUsedAndRemoved) {
  const std::string script = "mount -t tmpfs tmpfs /proc && exec \"$@\"";
  auto hidden_proc = [&](std::vector<std::string> args, const RunSetting& setting) {
    std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, "sh", HALVERN_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, setting);
  };
  if (hidden_proc({"--version"}, {}).status != 0)
    GTEST_SKIP() << "no private mount namespace here, or this build's runtime needs /proc";
  SmfTrackWriter t;
  t.channel(0, 0x90, 60, 100);
  t.end(96 * 2 * 3600);
  std::string hour = file("hour.mid", smf_file(0, 96, {t}));
  std::string song = file("held.mid", held_song(false));
  std::string old = file("out.wav", text_bytes("old"));
  ToolRun r = hidden_proc({"render", song, "-o", dir + "/new.wav", "--plugin", TEST_INSTRUMENT}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"held.mid", "hour.mid", "new.wav", "out.wav"}));
  for (int sig : {SIGTERM, SIGINT}) {
    ToolRun k = hidden_proc({"render", hour, "-o", old, "--block", "1", "--plugin", TEST_INSTRUMENT}, killed_after(300, sig));
    EXPECT_EQ(k.status, 128 + sig) << k.err;
    EXPECT_TRUE(read_bytes(old) == text_bytes("old"));
    EXPECT_EQ(sorted_names(dir), (std::vector<std::string>{"held.mid", "hour.mid", "new.wav", "out.wav"}));
  }
}

bool can_mount_tmpfs() {
  return run_program({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs /mnt"}).status == 0;
}

// On a file system too small for the new file the command fails, says why, and keeps the
// old file and nothing else. A private mount namespace with a 16 KiB tmpfs holds the disk.
TEST_F(HalvernTool, AFullDiskKeepsTheOldFile) {
  if (!can_mount_tmpfs()) GTEST_SKIP() << "no private mount namespace here (needs unshare -m and mount rights)";
  std::string song = file("held.mid", held_song(false));
  const std::string disk = dir + "/disk";
  fs::create_directory(disk);
  struct Case { const char* what; std::vector<std::string> command; const char* name; };
  const Case cases[] = {
      {"render", {HALVERN_TOOL, "render", song, "-o", disk + "/out.wav", "--plugin", TEST_INSTRUMENT}, "out.wav"},
      {"snapshot", {HALVERN_TOOL, "snapshot", "-o", disk + "/panel.png"}, "panel.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = "mount -t tmpfs -o size=16k tmpfs \"$0\" && printf old > \"$0/$1\" && shift && \"$@\"; rc=$?; "
                         "ls -A \"$0\" >&2; cat \"$0/" + std::string(c.name) + "\" >&2; exit $rc";
    std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, disk, c.name};
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    ToolRun r = run_program(argv);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string target = disk + "/" + c.name;
    EXPECT_EQ(r.err, "halvern: cannot write " + target + ": no space is left on the device (the disk is full)\n" +
                         c.name + "\nold");
  }
}

TEST_F(HalvernTool, TheSnapshotReplacesItsFileWhole) {
  std::string png = file("panel.png", text_bytes("old"));
  chmod(png.c_str(), 0600);
  ToolRun r = run_halvern({"snapshot", "-o", png});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<unsigned char> bytes = read_bytes(png);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  EXPECT_EQ(mode_of(png) & 0777, 0600u);
  ToolRun missing = run_halvern({"snapshot", "-o", dir + "/no/panel.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "halvern: cannot write " + dir + "/no/panel.png: the folder " + dir + "/no does not exist\n");
  EXPECT_EQ(folder_entries(dir).size(), 1u);
}

}  // namespace
