/*
 * Drives command() with button codes and mouse messages on a working engine and checks the outcome
 * in patch bytes, files on disk, panel state and the redraw counter. The fixture gives each test a
 * folder of its own and replaces the file dialog with a chooser that answers from a global path,
 * so that path has to be set before the click that opens the dialog. Loads write into the current
 * program's slot, and refused or cancelled ones must leave both patch and redraw count alone.
 * Later tests cover the text dump beside the module, which needs debug.txt there, and the path
 * helper that cuts a module path to its folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine_fixture.h"
#include "synth/exclusion.h"
#include "synth/handover.h"
#include "synth/program.h"
#include "synth/synth_api.h"
#include "engine/engine_setup.h"
#include "synth/command.h"
#include "synth/param_map.h"
#include "patch/patch_file.h"
#include "platform/module_path.h"

namespace fs = std::filesystem;

namespace {

// The path the next file dialog "chooses"; empty stands for a cancelled dialog.
std::string g_chosen;
// Counts every call of the chooser, cancelled ones included, so a test can tell "no dialog opened"
// from "dialog cancelled".
int g_dialogs = 0;

// Refuses a path that does not fit with its terminator: 10 characters need a capacity of 11. The
// copy takes size + 1 bytes for the same reason.
bool test_chooser(void*, const char*, bool, char* path, size_t capacity) {
  ++g_dialogs;
  if (g_chosen.empty() || g_chosen.size() + 1 > capacity) return false;
  std::memcpy(path, g_chosen.c_str(), g_chosen.size() + 1);
  return true;
}

// A file that cannot be opened reads as an empty string, so callers check the size or line count
// before looking at the contents. Binary mode keeps the byte count exact.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held; with n = 0 it still creates an empty file, which is how the
// dump tests place debug.txt.
void write_bytes(const fs::path& p, const void* data, size_t n) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

class CommandTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = fs::temp_directory_path() / ("halvern_patch_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left files here, and a stale x.bin or out.txt
    // would upset the checks that no file was written.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    core_.choose_path = test_chooser;
    g_chosen.clear();
    g_dialogs = 0;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EngineTest::TearDown();
  }

  // Sends press and release, as a real click does. File, keep and dump commands act on the release
  // only, while the envelope selectors act on both and so run twice per click.
  void click(int32_t code) {
    command(&core_, code, MSG_LBUTTONDOWN);
    command(&core_, code, MSG_LBUTTONUP);
  }
  void save_to(const fs::path& p) {
    g_chosen = p.string();
    click(CMD_SAVE);
  }
  void load_from(const fs::path& p) {
    g_chosen = p.string();
    click(CMD_LOAD);
  }

  fs::path dir_;
};

// The file is the raw 312-byte record. The load goes back into the slot that was current, so the
// patch pointer stays on bank[7], and the panel texts are rebuilt from the loaded values.
TEST_F(CommandTest, SaveThenLoadGivesTheSameBytes) {
  Exclusion ex;
  core_.exclusion = &ex;
  select_program(e(), 7);
  cur().reserved[0] = 0x5A;  // reserved bytes travel unchanged
  cur().reserved[66] = 0xA5;
  // A copy, since cur() refers to the live slot that the set_param calls below overwrite.
  const Patch saved = cur();
  const fs::path file = dir_ / "east.bin";
  save_to(file);
  const std::string bytes = read_all(file);
  ASSERT_EQ(bytes.size(), 312u);
  EXPECT_EQ(std::memcmp(bytes.data(), &saved, 312), 0);

  // Moves the record away from what was saved, so the load has something to restore.
  set_param(e(), 0, 0.5f);
  set_param(e(), 39, 0.1f);
  // Taken after the parameter changes, so the difference counts the load alone: one redraw,
  // although the click sends two messages.
  const int32_t redraws = core_.link.redraw_all;
  load_from(file);
  EXPECT_TRUE(same_bytes(cur(), saved));
  EXPECT_EQ(e().patch, &e().bank[7]);
  EXPECT_EQ(core_.link.redraw_all, redraws + 1);
  EXPECT_STREQ(e().panel.control_slots[kSlotFormType].text, "Sin");
  EXPECT_STREQ(e().panel.level_readout, "Level:A=0000");
  EXPECT_STREQ(e().panel.time_readout, "Time:A=000105");
  EXPECT_FALSE(ex.editing.load());
}

// Each case spoils one thing in an otherwise good record. The last one sets size_check to ~313
// (-314) along with size 313, so the two fields agree as complements and the size itself has to be
// refused.
TEST_F(CommandTest, RefusedFilesChangeNothing) {
  Patch good = e().bank[3];
  const struct {
    const char* what;
    void (*spoil)(Patch&);
    size_t length;
  } cases[] = {
      {"313 bytes", [](Patch&) {}, 313},
      {"311 bytes", [](Patch&) {}, 311},
      {"empty", [](Patch&) {}, 0},
      {"size_check 0", [](Patch& p) { p.size_check = 0; }, 312},
      {"another product", [](Patch& p) { std::memcpy(p.tag, "zin046", 6); }, 312},
      {"version 3", [](Patch& p) { p.version = 3; }, 312},
      {"size 313 in the header", [](Patch& p) { p.size = 313; p.size_check = ~313; }, 312},
  };
  select_program(e(), 5);
  const Patch before = cur();
  const int32_t redraws = core_.link.redraw_all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Patch p = good;
    c.spoil(p);
    // Length 313 gives the whole record plus one zero byte, 311 loses the record's last byte, and
    // 0 skips the copy because an empty vector's data() may be null.
    std::vector<unsigned char> bytes(c.length, 0);
    if (!bytes.empty()) std::memcpy(bytes.data(), &p, std::min(c.length, sizeof p));
    const fs::path file = dir_ / "bad.bin";
    write_bytes(file, bytes.data(), bytes.size());
    load_from(file);
    EXPECT_TRUE(same_bytes(cur(), before));
    EXPECT_EQ(core_.link.redraw_all, redraws);
  }
  load_from(dir_ / "missing.bin");
  load_from(dir_);  // a folder
  EXPECT_TRUE(same_bytes(cur(), before));
}

// The file begins with a good record, so nothing but its length can get it refused.
TEST_F(CommandTest, ALargeFileIsRefused) {
  std::vector<unsigned char> big(10 * 1024 * 1024, 0);
  std::memcpy(big.data(), &e().bank[3], sizeof(Patch));
  const fs::path file = dir_ / "big.bin";
  write_bytes(file, big.data(), big.size());
  const Patch before = cur();
  load_from(file);
  EXPECT_TRUE(same_bytes(cur(), before));
}

#ifndef _WIN32
// A pipe that delivers 313 bytes and then stays open: a loader that asked for a 314th
// byte would wait until the writer gives up.
TEST_F(CommandTest, LoadReadsNoMoreThan313Bytes) {
  const fs::path fifo = dir_ / "pipe.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> loaded{false};
  std::atomic<bool> gave_up{false};
  std::thread writer([&] {
    // Opening a pipe for writing waits until load_from opens the reading end, so the two sides
    // meet here.
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    unsigned char bytes[313] = {};
    std::memcpy(bytes, &e().bank[3], sizeof(Patch));
    (void)!write(fd, bytes, sizeof bytes);
    // Holds the writing end open for up to about 10 s (1000 waits of 10 ms), so the reader sees no
    // end of file. A loader wanting another byte stays blocked until this runs out and gave_up is
    // set.
    for (int i = 0; i < 1000 && !loaded.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gave_up = !loaded.load();
    close(fd);
  });
  const Patch before = cur();
  load_from(fifo);
  // Releases the writer from its wait; it has to come before the join.
  loaded = true;
  writer.join();
  EXPECT_FALSE(gave_up.load());
  EXPECT_TRUE(same_bytes(cur(), before));
}
#endif

// The version is not raised on loading. No program was selected, so the record lands in slot 0,
// the current one after set-up.
TEST_F(CommandTest, AVersionOneFileIsTakenAndKeepsItsVersion) {
  Patch old = e().bank[12];
  old.version = 1;
  const fs::path file = dir_ / "old.bin";
  write_bytes(file, &old, sizeof old);
  load_from(file);
  EXPECT_TRUE(same_bytes(cur(), old));
  EXPECT_EQ(cur().version, 1);
  EXPECT_EQ(e().patch, &e().bank[0]);
}

// The audio side keeps playing its own engine while the editor loads, keeps and selects on
// the control side's; the loaded record reaches the player through the hand-over (a race
// here shows under TSan).
TEST_F(CommandTest, CommandsRunWhileTheAudioSidePlays) {
  Exclusion ex;
  core_.exclusion = &ex;
  // A second engine for the audio side, on the same channel state. It and the hand-over are in
  // place before the audio thread starts.
  core_.player = engine_create(&core_.channels[0], core_.sample_rate, core_.block_size);
  ASSERT_TRUE(handover_make(core_));
  const fs::path file = dir_ / "bass.bin";
  write_bytes(file, &e().bank[9], sizeof(Patch));
  select_program(e(), 4);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float left[64], right[64];
    float* outs[2] = {left, right};
    bool started = false;
    while (!stop.load()) {
      // Each block is bracketed by enter_render and leave_render on the exclusion the core was
      // given.
      enter_render(ex);
      if (!started) core_midi(core_, 0x90, 60, 100);
      started = true;
      core_render(core_, nullptr, outs, 64);
      leave_render(ex);
    }
  });
  for (int i = 0; i < 8; ++i) {
    load_from(file);
    // i % 3 steps through three consecutive selector codes, starting at the amplitude one.
    click(CMD_ENV_AMP + i % 3);
    click(CMD_KEEP);
  }
  // The audio thread has to be joined before the engines are compared and freed below.
  stop = true;
  audio.join();
  const Patch& expected = e().bank[9];
  EXPECT_EQ(e().patch, &e().bank[4]);
  EXPECT_TRUE(same_bytes(cur(), expected));
  EXPECT_TRUE(same_bytes(e().bank[0], expected));
  float left[64], right[64];
  float* outs[2] = {left, right};
  // The last load may have been handed over after the thread's final block; one more render lets
  // the player take it before its patch is compared.
  core_render(core_, nullptr, outs, 64);
  EXPECT_TRUE(same_bytes(*core_.player->patch, expected));
  // The fixture frees only its own engine, so the hand-over and the player are released here.
  handover_free(core_);
  engine_free(core_.player);
  core_.player = nullptr;
}

// A usable path is set first, so only the kind of message can keep the dialog closed.
TEST_F(CommandTest, FileButtonsActOnTheLeftReleaseOnly) {
  g_chosen = (dir_ / "x.bin").string();
  for (int32_t code : {CMD_SAVE, CMD_LOAD}) {
    for (int32_t message : {MSG_LBUTTONDOWN, MSG_RBUTTONDOWN, MSG_RBUTTONUP, MSG_DROPFILES}) command(&core_, code, message);
  }
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  command(&core_, CMD_SAVE, MSG_LBUTTONUP);
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_TRUE(fs::exists(dir_ / "x.bin"));
}

// Covers an empty choice first, then no chooser at all while a usable path is set.
TEST_F(CommandTest, CancelledOrMissingDialogDoesNothing) {
  const Patch before = cur();
  g_chosen.clear();
  click(CMD_SAVE);
  click(CMD_LOAD);
  core_.choose_path = nullptr;
  g_chosen = (dir_ / "x.bin").string();
  click(CMD_SAVE);
  EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  EXPECT_TRUE(same_bytes(cur(), before));
}

// The press leaves slot 0 with its "[*keep]" name and the release copies the edited record there,
// with slot 7 still current. Keeping while slot 0 is current leaves it as it was.
TEST_F(CommandTest, KeepCopiesTheCurrentProgramIntoSlotZero) {
  select_program(e(), 7);
  set_param(e(), 11, 0.9f);
  command(&core_, CMD_KEEP, MSG_LBUTTONDOWN);
  EXPECT_STREQ(e().bank[0].name, "[*keep]");
  command(&core_, CMD_KEEP, MSG_LBUTTONUP);
  EXPECT_TRUE(same_bytes(e().bank[0], e().bank[7]));
  EXPECT_EQ(e().patch, &e().bank[7]);

  select_program(e(), 0);
  const Patch before = e().bank[0];
  click(CMD_KEEP);
  EXPECT_TRUE(same_bytes(e().bank[0], before));
}

TEST_F(CommandTest, EnvelopeSelectorsActOnEveryMessageAndRecolour) {
  for (int32_t message : {MSG_LBUTTONDOWN, MSG_LBUTTONUP, MSG_RBUTTONDOWN, MSG_DROPFILES, 0}) {
    // Goes back to the amplitude envelope each time, so the message under test has to move the
    // selection itself.
    command(&core_, CMD_ENV_AMP, MSG_LBUTTONUP);
    const int32_t redraws = core_.link.redraw_all;
    command(&core_, CMD_ENV_PITCH, message);
    EXPECT_EQ(e().panel.env_selected, 1) << message;
    // The edit pointer leads into the current patch, not to a copy.
    EXPECT_EQ(e().panel.env_edit, &cur().env[1]) << message;
    // Panel slots 6, 7 and 8 stand for envelopes 0, 1 and 2; the selected one takes 0x5555FF and
    // the other two 0xAAAACC.
    EXPECT_EQ(e().panel.panel_slots[6].face, 0xAAAACCu);
    EXPECT_EQ(e().panel.panel_slots[7].face, 0x5555FFu);
    EXPECT_EQ(e().panel.panel_slots[8].face, 0xAAAACCu);
    EXPECT_EQ(core_.link.redraw_all, redraws + 1);
  }
  command(&core_, CMD_ENV_FILTER, MSG_LBUTTONDOWN);
  EXPECT_EQ(e().panel.env_edit, &cur().env[2]);
  EXPECT_EQ(e().panel.panel_slots[8].face, 0x5555FFu);
  EXPECT_EQ(e().panel.panel_slots[7].face, 0xAAAACCu);
}

// Unknown codes and a null core are both ignored, without even a redraw.
TEST_F(CommandTest, OtherCodesDoNothing) {
  const Patch before = cur();
  const int32_t redraws = core_.link.redraw_all;
  for (int32_t code : {0, 99, 103, 108, -1}) click(code);
  command(nullptr, CMD_ENV_PITCH, MSG_LBUTTONUP);
  EXPECT_TRUE(same_bytes(cur(), before));
  EXPECT_EQ(core_.link.redraw_all, redraws);
  EXPECT_EQ(e().panel.env_selected, 0);
}

class DumpTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    module_ = (dir_ / "Halvern.so").string();
    // The core holds a bare pointer into module_, which is therefore a member that lasts the whole
    // test. No file of that name is created; only its folder matters.
    core_.module_path = module_.c_str();
  }
  std::string module_;
};

// Expected text of factory slot 1, "Synth Brass 1".
const char* const kBrassLines[13] = {
    "\t/*--- 000 ----------------------------------------------------------------------------------------------*/\n",
    "\t0, \"\", 0, 0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x60\x83\x83\x83\x93\x83\x4e\x8e\xaf\x95\xca\x97\x70\x83\x66\x81\x5b\x83\x5e"
    "\t\t\t\t\t\t*/\n",
    "\t\"Synth Brass 1\",\t\t\t\t\t\t\t\t\t\t\t/* name\t\t\t\t\t\t\t\t\t\t*/\n",
    "\t100,   0,  -35,   -2.2,   +8,\t\t\t\t\t\t\t\t/* gain, anti, sub_mix, sub_tune, reso\t\t*/\n",
    "\t 30,  1, 1.30, 0.20,\t\t\t\t\t\t\t\t\t\t/* mod_amp, mod_time, mod_x, mod_y\t\t\t*/\n",
    "\t 10,  6034, 5.40, 0.20,   0.2,  67.7,\t\t\t\t\t\t/* flt_hp/lp,chr_freq/depth,echo_level/time\t*/\n",
    "\t  +0,   +0,\t\t\t\t\t\t\t\t\t\t\t\t\t/* env_key, env_vel\t\t\t\t\t\t\t*/\n",
    "\t0,  0.53,   +0,   +0,   +2,   -3,\t\t\t\t\t\t\t/* lfo_form/freq/amp/mod/pch/lpf\t\t\t*/\n",
    "\t2,  1, 1, 20.00,  0.00,  0.00,  0.00,  0.03,  0.00,  4.42,\t/* form.type/num/vol/prm[]\t\t\t\t\t*/\n",
    "\t38,  +9,   +0,+100, +50, +25,  +0,  13, 140, 199, 4994,  30,/* env[0].lx/tx"
    "\x81\x46\x89\xb9\x97\xca" "\t\t\t\t\t\t*/\n",
    "\t38,  +9,  -98, +87,  +0,  +0,  +0,   1,   0,  10, 5088,  30,/* env[1].lx/tx"
    "\x81\x46\x89\xb9\x92\xf6" "\t\t\t\t\t\t*/\n",
    "\t38,  +9,   +0, +95, +36,  +5,  +0,  90,   1,  22,  584,  25,/* env[2].lx/tx"
    "\x81\x46\x83\x82\x83\x57\x83\x85\x83\x8c\x81\x5b\x83\x56\x83\x87\x83\x93\x81\x5e\x83\x74\x83\x42\x83\x8b\x83\x5e"
    "\t*/\n",
    "\t2, \"\",\t\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x49\x81\x5b\x83\x6f\x81\x5b\x83\x54\x83\x93\x83\x76\x83\x8a\x83\x93\x83\x4f"
    "\t\t\t\t\t\t*/\n",
};

// Each line keeps its '\n', and a last line without one is still returned: "a\nb" gives "a\n" and
// "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    // The Windows build writes out.txt in text mode.
    if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    lines.push_back(line);
    at = end;
  }
  return lines;
}

TEST_F(DumpTest, WritesTheThirteenLinesWhenDebugTxtIsThere) {
  select_program(e(), 1);
  click(CMD_DUMP);
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));

  // The presence of debug.txt is the switch; its contents may be empty.
  write_bytes(dir_ / "debug.txt", "", 0);
  command(&core_, CMD_DUMP, MSG_LBUTTONDOWN);
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  command(&core_, CMD_DUMP, MSG_LBUTTONUP);
  const std::vector<std::string> lines = lines_of(read_all(dir_ / "out.txt"));
  ASSERT_EQ(lines.size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(lines[i], kBrassLines[i]) << "line " << i + 1;
}

TEST_F(DumpTest, AnUnterminatedNameIsPrintedWithinItsBytes) {
  write_bytes(dir_ / "debug.txt", "", 0);
  std::memset(cur().name, 'N', sizeof cur().name);
  click(CMD_DUMP);
  const std::vector<std::string> lines = lines_of(read_all(dir_ / "out.txt"));
  ASSERT_EQ(lines.size(), 13u);
  // The 28 characters are a tab, a quote, 23 letters, a quote, a comma and a tab, so the name has
  // to stop after 23 letters although no terminator ends it.
  EXPECT_EQ(lines[2].substr(0, 28), "\t\"" + std::string(23, 'N') + "\",\t");
}

// debug.txt is in the test folder, so only the module path, without a separator or null, can
// prevent the dump.
TEST_F(DumpTest, NoFolderMeansNoDump) {
  write_bytes(dir_ / "debug.txt", "", 0);
  core_.module_path = "Halvern.so";  // no separator: no folder to look in
  click(CMD_DUMP);
  core_.module_path = nullptr;
  click(CMD_DUMP);
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

// The dot in folder "b.c" must not be taken for the cut; only the last separator counts.
TEST(ModuleFolder, CutsAtTheLastSeparatorAndRefusesWhatDoesNotFit) {
  const std::string sep(1, kPathSeparator);
  const std::string module = sep + "a" + sep + "b.c" + sep + "Halvern.so";
  char out[64];
  ASSERT_TRUE(module_folder_file(module.c_str(), "debug.txt", out, sizeof out));
  EXPECT_EQ(std::string(out), sep + "a" + sep + "b.c" + sep + "debug.txt");

  const std::string folder = sep + "a" + sep + "b.c" + sep;
  // sizeof "debug.txt" is 10 with its terminator, so the array has 17 bytes: that just fits, and
  // 16 must be refused.
  char exact[sizeof "debug.txt" + 7];  // folder (7 characters) + name + terminator
  ASSERT_EQ(folder.size(), 7u);
  EXPECT_TRUE(module_folder_file(module.c_str(), "debug.txt", exact, sizeof exact));
  EXPECT_FALSE(module_folder_file(module.c_str(), "debug.txt", exact, sizeof exact - 1));
  const std::string deep = sep + std::string(5000, 'd') + sep + "Halvern.so";
  char path[kPatchPathLen];
  EXPECT_FALSE(module_folder_file(deep.c_str(), "out.txt", path, sizeof path));
}

}  // namespace
