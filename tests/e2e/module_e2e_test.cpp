// The built Halvern module loaded through the host library, as a DAW loads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/hosted_plugin.h"

#ifndef HALVERN_MODULE_PATH
#error "the build names the module under test"
#endif

namespace {

// Output buffers prefilled with a non-zero value, so a peak of 0 proves the plug-in wrote silence
// instead of leaving the block untouched. out points into this object's own vectors: a move keeps
// it valid, but a copy's out would still point at the source's samples.
struct Stereo {
  std::vector<float> left, right;
  float* out[2];
  explicit Stereo(int32_t frames, float fill = 0.25f) : left(frames, fill), right(frames, fill) {
    out[0] = left.data();
    out[1] = right.data();
  }
  // Covers from up to but not including to. A NaN sample loses every comparison in std::max and
  // leaves the peak unchanged, which is why finite() is a separate check.
  float peak(int32_t from, int32_t to) const {
    float p = 0.0f;
    for (int32_t i = from; i < to; ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
    return p;
  }
  bool finite() const {
    for (size_t i = 0; i < left.size(); ++i)
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
    return true;
  }
};

// Each test gets its own freshly opened plug-in, still suspended; tests that need sound call
// start() or resume it themselves.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error; }
  void TearDown() override { hosted_close(h); }

  void start(int32_t block_size = 1024) {
    hosted_set_rate(h, 44100.0f);
    hosted_set_block_size(h, block_size);
    hosted_resume(h);
  }
  // Expects the event to be accepted, so it is for use after resuming; a suspended plug-in answers
  // 0.
  void note(int32_t delta, uint8_t status, uint8_t d1, uint8_t d2) {
    HostMidi m{delta, {status, d1, d2}};
    EXPECT_EQ(hosted_send_midi(h, &m, 1), 1);
  }
  Stereo block(int32_t frames) {
    Stereo s(frames);
    hosted_process(h, nullptr, s.out, frames);
    return s;
  }

  HostedPlugin h;
};

TEST_F(ModuleTest, RecordAsTheHostSeesIt) {
  const AEffect& e = *h.effect;
  EXPECT_EQ(e.magic, kEffectMagic);
  EXPECT_EQ(e.numPrograms, 33);
  EXPECT_EQ(e.numParams, 42);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  // HasEditor 0x1, CanReplacing 0x10, ProgramChunks 0x20 and IsSynth 0x100.
  EXPECT_EQ(e.flags, 0x131);
  EXPECT_EQ(e.uniqueID, ('k' << 24) | ('q' << 16) | ('z' << 8) | 'd');
  EXPECT_EQ(e.version, 1);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_EQ(e.processDoubleReplacing, nullptr);
  EXPECT_EQ(hosted_dispatch(h, effGetVstVersion), 2400);
  EXPECT_EQ(hosted_dispatch(h, effGetPlugCategory), 2);
  EXPECT_EQ(hosted_dispatch(h, effGetVendorVersion), 203);
  EXPECT_EQ(hosted_dispatch(h, effGetCurrentMidiProgram), -1);
  EXPECT_EQ(hosted_effect_name(h), "zin047(Halvern)");
  EXPECT_EQ(hosted_vendor(h), "Quillonia");
  EXPECT_EQ(hosted_product(h), "Halvern");
  EXPECT_EQ(hosted_program_name(h, 0), "[*keep]");
  EXPECT_EQ(hosted_param_name(h, 0), "Level");
  EXPECT_EQ(hosted_param_label(h, 0), "[%]");
  // The module supplies the rectangle; the test passes only the address of a pointer to receive
  // it.
  ERect* rect = nullptr;
  EXPECT_EQ(hosted_dispatch(h, effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right, 664);
  EXPECT_EQ(rect->bottom, 410);
}

// 1 means yes and -1 a definite no.
TEST_F(ModuleTest, CanDo) {
  EXPECT_EQ(hosted_can_do(h, "receiveVstEvents"), 1);
  EXPECT_EQ(hosted_can_do(h, "receiveVstMidiEvent"), 1);
  EXPECT_EQ(hosted_can_do(h, "sendVstEvents"), -1);
  EXPECT_EQ(hosted_can_do(h, "receiveVstTimeInfo"), -1);
}

// Checks both suspended states: before the first resume, and after a suspend that cuts off a
// sounding note.
TEST_F(ModuleTest, SuspendedBlocksAreSilentAndRefuseEvents) {
  hosted_set_rate(h, 44100.0f);
  hosted_set_block_size(h, 512);
  HostMidi on{0, {0x90, 60, 100}};
  EXPECT_EQ(hosted_send_midi(h, &on, 1), 0);
  Stereo before = block(512);
  EXPECT_EQ(before.peak(0, 512), 0.0f);
  hosted_resume(h);
  Stereo after = block(512);
  EXPECT_EQ(after.peak(0, 512), 0.0f) << "the refused note never sounds";
  note(0, 0x90, 60, 100);
  EXPECT_GT(block(512).peak(0, 512), 0.0f);
  hosted_suspend(h);
  EXPECT_EQ(hosted_send_midi(h, &on, 1), 0);
  EXPECT_EQ(block(512).peak(0, 512), 0.0f);
}

TEST_F(ModuleTest, NoteSoundsFromItsFrame) {
  hosted_dispatch(h, effSetProgram, 0, 1);
  start(64);  // the block below is rendered in pieces of 64 and cut at the note
  // Frame 200 is 3 * 64 + 8, inside the fourth piece, so a note rounded to a piece boundary would
  // start at 192 or 256 and the first case would break the silence check.
  note(200, 0x90, 60, 100);
  Stereo s = block(512);
  EXPECT_TRUE(s.finite());
  EXPECT_EQ(s.peak(0, 200), 0.0f);
  EXPECT_GT(s.peak(200, 512), 0.0f);
}

TEST_F(ModuleTest, NoteOffBeyondTheBlockStillEndsTheNote) {
  hosted_dispatch(h, effSetProgram, 0, 1);
  start(256);
  note(0, 0x90, 60, 100);
  EXPECT_GT(block(4096).peak(0, 4096), 0.0f);
  // Both offsets lie far past the 256-frame block that follows. The first event is a note-on with
  // velocity 0, which MIDI treats as a note-off, for key 64, which is not sounding; the second
  // releases the held key 60.
  HostMidi late[2] = {{5000, {0x90, 64, 0}}, {7000, {0x80, 60, 0}}};
  EXPECT_EQ(hosted_send_midi(h, late, 2), 1);
  block(256);
  // Ten seconds on, the released voice has ended and the echo has died away.
  float tail = 0.0f;
  // 441000 / 4096 truncates to 107 blocks, about 9.9 seconds. tail is overwritten each time, so
  // only the last block's peak is judged.
  for (int i = 0; i < 44100 * 10 / 4096; ++i) tail = block(4096).peak(0, 4096);
  EXPECT_LT(tail, 1e-4f);
}

TEST_F(ModuleTest, ChunksRoundTrip) {
  std::vector<unsigned char> bank = hosted_get_chunk(h, false);
  // 33 programs of 312 bytes each, the size of the single-program chunk below.
  ASSERT_EQ(bank.size(), 10296u);
  std::vector<unsigned char> one = hosted_get_chunk(h, true);
  ASSERT_EQ(one.size(), 312u);
  // A chunk that is taken returns its byte count and a refused one returns 0.
  EXPECT_EQ(hosted_set_chunk(h, bank.data(), bank.size(), false), 10296);
  EXPECT_EQ(hosted_get_chunk(h, false), bank);
  std::vector<unsigned char> spoilt = one;
  spoilt[0] = 1;  // version 1 is not host state
  EXPECT_EQ(hosted_set_chunk(h, spoilt.data(), spoilt.size(), true), 0);
  // One byte short of the 312 a program needs.
  EXPECT_EQ(hosted_set_chunk(h, one.data(), 311, true), 0);
  // Neither refusal may leave a partial edit behind.
  EXPECT_EQ(hosted_get_chunk(h, false), bank);
}

// Two instances are open at once, and closing the second must leave the first fit to be closed in
// its turn.
TEST(ModuleLoad, OpensAndClosesRepeatedly) {
  for (int i = 0; i < 3; ++i) {
    HostedPlugin h;
    ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error;
    HostedPlugin second;
    ASSERT_TRUE(hosted_open(second, HALVERN_MODULE_PATH)) << second.error;
    hosted_close(second);
    hosted_close(h);
  }
}

TEST(ModuleLoad, FilesThatAreNoInstrumentGiveAClearError) {
  namespace fs = std::filesystem;
  const fs::path text = fs::temp_directory_path() / "halvern_not_a_module.so";
  std::ofstream(text) << "not a module\n";
  // A file with the wrong contents and a path with no file must give the same message.
  const std::string cases[] = {text.string(), (fs::temp_directory_path() / "halvern_missing.so").string()};
  for (const std::string& path : cases) {
    HostedPlugin h;
    EXPECT_FALSE(hosted_open(h, path));
    EXPECT_NE(h.error.find("not a loadable module"), std::string::npos) << h.error;
    EXPECT_EQ(h.effect, nullptr);
  }
  fs::remove(text);
  // Held loaded across the refusals, so that its close counter survives the host's unload
  // on every system (Windows really unloads a module at its last FreeLibrary).
  char error[256];
  LoadedModule fake = module_load(HALVERN_FAKE_EFFECT_MODULE, error, sizeof error);
  const std::pair<const char*, const char*> modules[] = {
      {HALVERN_NO_ENTRY_MODULE, "no VST 2.4 entry point"},
      {HALVERN_FAKE_EMPTY_MODULE, "made no plug-in"},
      {HALVERN_FAKE_EFFECT_MODULE, "is not a VST 2.4 instrument"},
  };
  // Each module fails at a later stage than the one before: no entry to find, an entry that
  // returns null, then a real effect without the synth flag. After each refusal both the effect
  // pointer and the module handle must be null.
  for (const auto& [path, why] : modules) {
    HostedPlugin h;
    EXPECT_FALSE(hosted_open(h, path));
    EXPECT_NE(h.error.find(why), std::string::npos) << h.error;
    EXPECT_EQ(h.effect, nullptr);
    EXPECT_EQ(h.module.handle, nullptr);
  }
  // The refused effect was closed again, not left open.
  auto closes = reinterpret_cast<int (*)()>(module_symbol(fake, "fake_effect_closes"));
  ASSERT_NE(closes, nullptr);
  // Loading the module directly never called its entry, so the single close comes from the host's
  // refusal.
  EXPECT_EQ(closes(), 1);
  module_unload(fake);
}

}  // namespace
