// The plug-in object's record and its answers to the host's requests, through the dispatcher.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/panel_state.h"
#include "framework/write_log.h"
#include "plugin_fixture.h"

namespace {

// Runs a request that writes text into a buffer prefilled with 'X'. A request that writes nothing
// comes back as 128 X's rather than as an empty string, so a comparison with "" also proves that
// the terminator was written. strnlen keeps an unterminated answer inside the buffer.
std::string text_of(PluginTest& t, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0) {
  char buf[128];
  std::memset(buf, 'X', sizeof buf);
  t.dispatch(op, index, value, buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

class HostOps : public PluginTest {};

// Checks what a host sees straight after construction, before it has set a rate, a block size or a
// parameter. The low bit of the flags stands for the editor: a synth that declares none reports
// 0x130 instead of 0x131.
TEST_F(HostOps, RecordAfterConstruction) {
  EXPECT_EQ(effect->magic, kEffectMagic);
  EXPECT_EQ(effect->numPrograms, 33);
  EXPECT_EQ(effect->numParams, 42);
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->flags, 0x131);
  // The four characters are packed with the first in the highest byte, so their order is part of
  // the identity a host compares.
  EXPECT_EQ(effect->uniqueID, ('k' << 24) | ('q' << 16) | ('z' << 8) | 'd');
  EXPECT_EQ(effect->version, 1);
  EXPECT_EQ(effect->initialDelay, 0);
  EXPECT_EQ(effect->ioRatio, 1.0f);
  EXPECT_EQ(effect->processDoubleReplacing, nullptr);
  EXPECT_NE(effect->process, nullptr);
  EXPECT_EQ(plugin->suspended.load(), 1);
  EXPECT_EQ(plugin->ready.load(), 1);
  EXPECT_EQ(core().id.features, 7u);
  ASSERT_NE(core().param_values, nullptr);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(core().param_values[i], 0.0f);
  ERect* rect = nullptr;
  EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right, 664);
  EXPECT_EQ(rect->bottom, 410);
}

// The editor factory is passed as usual, so it is the engine's own declaration that decides. The
// switch is global and is read while the plug-in is built, so it is set back right after
// construction to keep later tests unaffected.
TEST(HostOpsConstruction, SynthWithoutEditorGetsNone) {
  test_engine_declares_editor = false;
  zinVst plugin(fixture_host, editor_make);
  test_engine_declares_editor = true;
  EXPECT_EQ(plugin.getAeffect()->flags, 0x130);
  EXPECT_EQ(plugin.getEditor(), nullptr);
  ERect* rect = nullptr;
  AEffect* e = plugin.getAeffect();
  EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 0);
}

// The limit has to reach both the synth's own record and the one the host reads: 40 declared
// channels become 16 in each, for inputs and outputs alike.
TEST(HostOpsConstruction, MoreThanSixteenChannelsAreReportedAsSixteen) {
  test_engine_channels = 40;
  zinVst plugin(fixture_host, editor_make);
  test_engine_channels = 2;
  EXPECT_EQ(synth_info(plugin.synth).num_inputs, 16);
  EXPECT_EQ(synth_info(plugin.synth).num_outputs, 16);
  EXPECT_EQ(plugin.getAeffect()->numInputs, 16);
  EXPECT_EQ(plugin.getAeffect()->numOutputs, 16);
}

// No effMainsChanged is sent here, so the note is answered with 0 and the block is rendered
// without the engine being asked for a single piece.
TEST(HostOpsConstruction, StaysSuspendedUntilResumed) {
  zinVst plugin(fixture_host, editor_make);
  AEffect* e = plugin.getAeffect();
  EventList events;
  events.add(0, 0x90, 60, 100);
  EXPECT_EQ(e->dispatcher(e, effProcessEvents, 0, 0, events.list(), 0.0f), 0);
  Block b(32);
  e->processReplacing(e, nullptr, b.out, 32);
  EXPECT_TRUE(test_engine_of(*synth_editor_model(plugin.synth)).pieces.empty());
  EXPECT_EQ(b.left[0], 0.0f);
}

TEST_F(HostOps, OpcodeAnswers) {
  struct Case {
    VstInt32 op;
    VstInt32 index;
    VstIntPtr expected;
  };
  // The index matters to a few opcodes only, the value and pointer are left at their defaults, and
  // opcodes with no handler, such as 200 and -1, must answer 0 rather than fail.
  const Case cases[] = {
      {effGetVstVersion, 0, 2400}, {effGetPlugCategory, 0, kPlugCategSynth}, {effCanBeAutomated, 5, 1},
      {effGetCurrentMidiProgram, 0, -1}, {effGetVendorVersion, 0, 203}, {effGetProgram, 0, 0},
      {effGetVu, 0, 0}, {effIdentify, 0, 0}, {effGetTailSize, 0, 0}, {effSetProcessPrecision, 0, 0},
      {effGetNumMidiOutputChannels, 0, 0}, {200, 0, 0}, {-1, 0, 0},
      // Requests that carry a text or a pointer answer 0 when the pointer is missing.
      {effGetProgramName, 0, 0}, {effGetParamName, 0, 0}, {effGetEffectName, 0, 0}, {effCanDo, 0, 0},
      {effGetChunk, 0, 0}, {effSetChunk, 0, 0}, {effEditGetRect, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dispatch(c.op, c.index), c.expected) << "opcode " << c.op;
  // Renaming is refused without touching anything: the answer is 0 and the program's name reads as
  // before.
  char name[] = "Renamed";
  EXPECT_EQ(dispatch(effSetProgramName, 0, 0, name), 0);
  EXPECT_EQ(text_of(*this, effGetProgramName), "[*keep]");
}

TEST_F(HostOps, CanDo) {
  // The whole string has to match. The empty text and a known name with one more letter both get
  // -1, which rules out a prefix comparison in either direction.
  const std::pair<const char*, VstIntPtr> cases[] = {
      {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sendVstEvents", -1}, {"", -1}, {"receiveVstEventsX", -1}};
  for (const auto& [text, answer] : cases)
    EXPECT_EQ(dispatch(effCanDo, 0, 0, const_cast<char*>(text)), answer) << text;
}

// A missing table entry and an index outside 0 to 41 give the same result, an empty terminated
// text, so a host that asks for too much never shows leftovers from its own buffer.
TEST_F(HostOps, IdentityAndParameterNames) {
  EXPECT_EQ(text_of(*this, effGetEffectName), "zin047(Halvern)");
  EXPECT_EQ(text_of(*this, effGetVendorString), "Quillonia");
  EXPECT_EQ(text_of(*this, effGetProductString), "Halvern");
  EXPECT_EQ(text_of(*this, effGetParamName, 0), "Level");
  EXPECT_EQ(text_of(*this, effGetParamLabel, 0), "[%]");
  EXPECT_EQ(text_of(*this, effGetParamName, 1), "Type");
  EXPECT_EQ(text_of(*this, effGetParamLabel, 1), "");
  EXPECT_EQ(text_of(*this, effGetParamName, 2), "");  // null entry
  EXPECT_EQ(text_of(*this, effGetParamName, 42), "");
  EXPECT_EQ(text_of(*this, effGetParamName, -1), "");
  EXPECT_EQ(text_of(*this, effGetParamDisplay, 42), "");
  // Display texts are cut to 8 characters.
  EXPECT_EQ(text_of(*this, effGetParamDisplay, 3), "v3=0.000");
}

TEST_F(HostOps, ProgramNames) {
  // Slot 0 answers with a fixed name whatever its record holds: "Strings 1" is stored here, yet
  // both name requests still return "[*keep]". The other slots answer with the name in their
  // record.
  std::strcpy(engine().bank[0].name, "Strings 1");
  publish();
  EXPECT_EQ(text_of(*this, effGetProgramNameIndexed, 0), "[*keep]");
  EXPECT_EQ(text_of(*this, effGetProgramNameIndexed, 7), "Prog 7");
  // Index 33 is one past the last program. The temporary string lives until the end of the full
  // expression, so its buffer is still valid during the call.
  EXPECT_EQ(dispatch(effGetProgramNameIndexed, 33, 0, std::string(64, 'x').data()), 0);
  EXPECT_EQ(text_of(*this, effGetProgramNameIndexed, 33), "");
  EXPECT_EQ(text_of(*this, effGetProgramNameIndexed, -1), "");
  // A name without its terminator is read no further than its 24 bytes.
  std::memset(engine().bank[5].name, 'N', sizeof engine().bank[5].name);
  // Four bytes of 'A' with no zero among them, so a read that ran on into this field would pick up
  // letters instead of happening to stop.
  engine().bank[5].size = 0x41414141;
  publish();
  // 23 letters, not 24, because the last byte of the name is given up for the terminator. The
  // request for the current program's name follows the same rule, which is why slot 5 is selected
  // next.
  EXPECT_EQ(text_of(*this, effGetProgramNameIndexed, 5), std::string(23, 'N'));
  dispatch(effSetProgram, 0, 5);
  EXPECT_EQ(text_of(*this, effGetProgramName), std::string(23, 'N'));
  dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(text_of(*this, effGetProgramName), "[*keep]");
}

TEST_F(HostOps, SetProgramSelectsAndRefreshesTheValues) {
  // Written straight into the engine, so the stored copy in param_values is stale until the
  // program change reads the values again.
  engine().params[4] = 0.25f;
  dispatch(effSetProgram, 0, 12);
  EXPECT_EQ(engine().selected, std::vector<int32_t>{12});
  EXPECT_EQ(dispatch(effGetProgram), 12);
  EXPECT_EQ(core().cur_program, 12);
  EXPECT_EQ(core().param_values[4], 0.25f);
  EXPECT_EQ(effect->getParameter(effect, 4), 0.25f);
  // The value must be checked at its full width. The low 32 bits of 1 << 40 are zero, so a value
  // cut to an int first would pass as program 0 and add a second selection.
  for (VstIntPtr bad : {VstIntPtr{33}, VstIntPtr{-1}, VstIntPtr{1} << 40}) dispatch(effSetProgram, 0, bad);
  EXPECT_EQ(engine().selected.size(), 1u);
  EXPECT_EQ(core().cur_program, 12);
}

TEST_F(HostOps, SetProgramAsksAnOpenEditorForOneFullRedraw) {
  int window = 0;
  core().link.gui_window = &window;
  // Starting from 5 shows that a program change sets the request to 1 and does not add to it,
  // unlike a state load, which counts up.
  core().link.redraw_all = 5;
  dispatch(effSetProgram, 0, 2);
  EXPECT_EQ(core().link.redraw_all, 1);
  // The pointer refers to a local that ends with the test body, before the fixture is torn down,
  // so it has to be cleared here.
  core().link.gui_window = nullptr;
}

TEST_F(HostOps, ParameterValuesAreHeldToTheUnitRange) {
  // NaN needs its own case because every ordered comparison with it is false, so a plain clamp can
  // let it through. Here it becomes 0, while the infinities go to the nearer end of the range.
  const std::pair<float, float> cases[] = {{-1.0f, 0.0f},
                                           {2.0f, 1.0f},
                                           {std::nanf(""), 0.0f},
                                           {INFINITY, 1.0f},
                                           {-INFINITY, 0.0f},
                                           {0.3f, 0.3f}};
  for (const auto& [in, held] : cases) {
    effect->setParameter(effect, 7, in);
    EXPECT_EQ(engine().params[7], held) << in;
  }
  // An index outside the table must not reach the engine at all, so the number of calls is
  // compared and not just the values.
  const int calls = engine().set_param_calls;
  effect->setParameter(effect, 42, 0.5f);
  effect->setParameter(effect, -1, 0.5f);
  EXPECT_EQ(engine().set_param_calls, calls);
  EXPECT_EQ(effect->getParameter(effect, 42), 0.0f);
  EXPECT_EQ(effect->getParameter(effect, -3), 0.0f);
}

// The list runs 3, 4, 3 by parameter index. Both controls bound to parameter 3 must be marked, so
// the walk may not stop at the first match, and the one for parameter 4 between them must stay
// clean.
TEST_F(HostOps, SetParameterMarksTheBoundControlsWhenTheValueChanges) {
  Control controls[3] = {};
  controls[0].index = 3;
  controls[1].index = 4;
  controls[2].index = 3;
  controls[0].next = &controls[1];
  controls[1].next = &controls[2];
  core().link.control_list = &controls[0];
  effect->setParameter(effect, 3, 0.5f);
  EXPECT_EQ(controls[0].dirty, 1);
  EXPECT_EQ(controls[1].dirty, 0);
  EXPECT_EQ(controls[2].dirty, 1);
  controls[0].dirty = controls[2].dirty = 0;
  effect->setParameter(effect, 3, 0.5f);  // same value: nothing to redraw
  EXPECT_EQ(controls[0].dirty, 0);
  // The controls live on this function's stack, so the list is detached before they go.
  core().link.control_list = nullptr;
}

// Each accepted rate or block size causes one preparation that carries both current values: the
// first uses the new rate with the initial block size of 1024, the second the kept rate with 256.
TEST_F(HostOps, RateAndBlockSize) {
  dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  ASSERT_EQ(engine().prepares.size(), 1u);
  EXPECT_EQ(engine().prepares[0].rate, 48000.0f);
  EXPECT_EQ(engine().prepares[0].stored_rate, 48000.0f);  // stored before the preparation
  EXPECT_EQ(engine().prepares[0].block_size, 1024);
  EXPECT_EQ(plugin->getSampleRate(), 48000.0f);
  dispatch(effSetBlockSize, 0, 256);
  ASSERT_EQ(engine().prepares.size(), 2u);
  EXPECT_EQ(engine().prepares[1].rate, 48000.0f);
  EXPECT_EQ(engine().prepares[1].block_size, 256);
  EXPECT_EQ(core().block_size, 256);
  // Refused values must leave no trace, neither a preparation nor a changed stored rate.
  for (float bad : {0.0f, -44100.0f, std::nanf(""), INFINITY, 1e9f}) dispatch(effSetSampleRate, 0, 0, nullptr, bad);
  for (VstIntPtr bad : {VstIntPtr{0}, VstIntPtr{-4}}) dispatch(effSetBlockSize, 0, bad);
  EXPECT_EQ(engine().prepares.size(), 2u);
  EXPECT_EQ(core().sample_rate, 48000.0f);
  // Too large a block size is cut to 65536 instead of refused, unlike too high a rate. The cut
  // must come before any narrowing, since the low 32 bits of 1 << 40 are zero and would look like
  // an invalid size.
  dispatch(effSetBlockSize, 0, VstIntPtr{1} << 40);
  EXPECT_EQ(core().block_size, 1 << 16);
}

// One limit for the host and the engine: a rate the engine refuses is not stored either, so
// the rate the plug-in reports is always the one it plays at.
TEST_F(HostOps, RatesBeyondTheEngineLimitAreIgnored) {
  dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  // The limit itself is still allowed: 768001 is ignored, while 768000 below causes a second
  // preparation.
  for (float high : {768001.0f, 800000.0f, 1000000.0f}) dispatch(effSetSampleRate, 0, 0, nullptr, high);
  EXPECT_EQ(engine().prepares.size(), 1u);
  EXPECT_EQ(core().sample_rate, 48000.0f);
  EXPECT_EQ(plugin->getSampleRate(), 48000.0f);
  dispatch(effSetSampleRate, 0, 0, nullptr, 768000.0f);
  ASSERT_EQ(engine().prepares.size(), 2u);
  EXPECT_EQ(engine().prepares[1].rate, 768000.0f);
}

// Index 1 asks for the current program alone, one record of 312 bytes, and index 0 for the whole
// bank, 33 * 312 = 10296 bytes.
TEST_F(HostOps, GetChunk) {
  dispatch(effSetProgram, 0, 4);
  void* data = nullptr;
  EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 312);
  // A copy of the current record, not the live one: the host's copy never races with edits.
  EXPECT_NE(data, &engine().bank[4]);
  EXPECT_EQ(std::memcmp(data, &engine().bank[4], 312), 0);
  int32_t version;
  std::memcpy(&version, data, 4);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 10296);
  EXPECT_EQ(std::memcmp(data, &engine().bank[0], 10296), 0);
}

// Host bytes in a buffer of exactly their size, so that a read past the end is caught.
struct HostBytes {
  std::unique_ptr<unsigned char[]> bytes;
  size_t size;
  // Only records that fit completely are copied; the rest keeps the filler. With 623 bytes the
  // second record would end at 624, so one record is followed by 311 filler bytes. An empty state
  // still gets one byte, so the pointer handed over is never null.
  explicit HostBytes(size_t n, const Patch* records, size_t count) : bytes(new unsigned char[n ? n : 1]), size(n) {
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i % 7);
    for (size_t r = 0; r < count && (r + 1) * sizeof(Patch) <= n; ++r)
      std::memcpy(bytes.get() + r * sizeof(Patch), &records[r], sizeof(Patch));
  }
};

// The answer is the size the host passed, not the bytes used: 313 bytes replace one slot and
// answer 313. A tail shorter than a record is ignored, fewer than 312 bytes are refused, and
// nothing is taken past slot 33 even when 40 records are offered.
TEST_F(HostOps, SetChunkTakesWholeRecordsOfAWellFormedBank) {
  struct Case {
    size_t size;
    VstIntPtr answer;
    int slots_replaced;
  };
  const Case cases[] = {{0, 0, 0},         {311, 0, 0},        {312, 312, 1},     {313, 313, 1},
                        {623, 623, 1},     {624, 624, 2},      {10296, 10296, 33}, {10297, 10297, 33},
                        {20000, 20000, 33}};
  for (const Case& c : cases) {
    // Each case needs a fresh bank and fresh counters, because the names are compared with "Prog
    // i" and the number of loads with exactly 1.
    SetUp();
    Patch source[40];
    for (int i = 0; i < 40; ++i) {
      source[i] = engine().bank[i % 33];
      std::snprintf(source[i].name, sizeof source[i].name, "Loaded %d", i);
    }
    HostBytes host(c.size, source, 40);
    const int refreshed = engine().get_param_calls;
    EXPECT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(c.size), host.bytes.get()), c.answer) << c.size;
    for (int i = 0; i < 33; ++i) {
      const bool replaced = i < c.slots_replaced;
      EXPECT_EQ(std::string(engine().bank[i].name), replaced ? "Loaded " + std::to_string(i) : "Prog " + std::to_string(i))
          << c.size << " slot " << i;
    }
    EXPECT_EQ(engine().state_loaded_calls, c.answer ? 1 : 0);
    // A load reads the values again; a refused state changes nothing, so nothing is read.
    EXPECT_EQ(engine().get_param_calls > refreshed, c.answer != 0) << c.size;
  }
}

// Only the first record's header is spoiled, while the second is valid and renamed. Slot 1 keeping
// its name shows that a bad first header refuses the whole state before any slot is written.
TEST_F(HostOps, SetChunkRefusesBadHeaders) {
  Patch bank[33];
  std::memcpy(bank, engine().bank, sizeof bank);
  const Patch before = engine().bank[0];
  auto refused = [&](const char* what, auto spoil) {
    Patch copy[33];
    std::memcpy(copy, bank, sizeof copy);
    spoil(copy[0]);
    std::snprintf(copy[1].name, sizeof copy[1].name, "changed");
    HostBytes host(sizeof copy, copy, 33);
    EXPECT_EQ(dispatch(effSetChunk, 0, sizeof copy, host.bytes.get()), 0) << what;
    EXPECT_EQ(dispatch(effSetChunk, 1, sizeof copy, host.bytes.get()), 0) << what;
    EXPECT_EQ(std::memcmp(&engine().bank[0], &before, sizeof before), 0) << what;
    EXPECT_STREQ(engine().bank[1].name, "Prog 1") << what;
  };
  refused("version 1", [](Patch& p) { p.version = 1; });
  refused("version 3", [](Patch& p) { p.version = 3; });
  refused("size", [](Patch& p) { p.size = 313; });
  refused("size check", [](Patch& p) { p.size_check = 0; });
  refused("tag", [](Patch& p) { p.tag[5] = '8'; });
  refused("all 0xFF", [](Patch& p) { std::memset(&p, 0xFF, sizeof p); });
  EXPECT_EQ(engine().state_loaded_calls, 0);

  std::vector<unsigned char> ff(10296, 0xFF);
  EXPECT_EQ(dispatch(effSetChunk, 0, 10296, ff.data()), 0);
  // A negative size has to be refused while it is still signed; turned into an unsigned size it
  // would be huge and pass a minimum-length check.
  EXPECT_EQ(dispatch(effSetChunk, 0, -5, ff.data()), 0);
}

// A single-program state goes to the slot selected when it is loaded, here 9. The loop over the
// other slots would catch a record written to slot 0 or to a neighbour.
TEST_F(HostOps, SingleProgramChunkReplacesTheCurrentSlotOnly) {
  dispatch(effSetProgram, 0, 9);
  void* data = nullptr;
  ASSERT_EQ(dispatch(effGetChunk, 1, 0, &data), 312);
  Patch saved;
  std::memcpy(&saved, data, sizeof saved);
  std::strcpy(saved.name, "Restored");
  HostBytes host(312, &saved, 1);
  EXPECT_EQ(dispatch(effSetChunk, 1, 312, host.bytes.get()), 312);
  EXPECT_STREQ(engine().bank[9].name, "Restored");
  for (int i = 0; i < 33; ++i) {
    if (i == 9) continue;
    EXPECT_EQ(std::string(engine().bank[i].name), "Prog " + std::to_string(i));
  }
}

TEST_F(HostOps, SetChunkAsksAnOpenEditorForAnotherFullRedraw) {
  int window = 0;
  core().link.gui_window = &window;
  core().link.redraw_all = 1;
  HostBytes host(312, &engine().bank[0], 1);
  dispatch(effSetChunk, 1, 312, host.bytes.get());
  // A load adds one to the pending count instead of setting it, so a request already waiting at 1
  // becomes 2.
  EXPECT_EQ(core().link.redraw_all, 2);
  core().link.gui_window = nullptr;
}

// A null message closes the log. Messages up to that point go into one file, and the next one
// after it opens the file anew and empties it, so "second" replaces the earlier text instead of
// following it.
TEST(WriteLog, OpensBesideTheModuleOnTheFirstMessageAndTruncates) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "halvern_log_test";
  fs::create_directories(dir);
  const std::string module = (dir / "Halvern.so").string();
  write_log_set_module_path(module.c_str());
  // A log left by an earlier run would make the next check fail, which expects that a null message
  // alone creates no file.
  fs::remove(dir / "log.txt");
  write_log(nullptr);
  EXPECT_FALSE(fs::exists(dir / "log.txt"));
  write_log("first %d", 1);
  write_log(" and more");
  write_log(nullptr);
  auto read = [&] {
    std::ifstream in(dir / "log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(), "first 1 and more");
  write_log("second");
  write_log(nullptr);
  EXPECT_EQ(read(), "second");
  write_log_set_module_path("/nonexistent-folder/x/Halvern.so");
  write_log("lost");  // cannot be opened: ignored
  write_log(nullptr);
  // The module path is global to the process and was pointed at test folders, so a plug-in is
  // built here just to obtain the real one.
  zinVst plugin(fixture_host, editor_make);
  write_log_set_module_path(synth_editor_model(plugin.synth)->module_path);  // back beside the test program
  fs::remove_all(dir);
}

}  // namespace
