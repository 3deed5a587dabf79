// MIDI intake and block rendering observed through the test engine.
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "plugin_fixture.h"
#include "platform/window_invalidate.h"

using ::testing::ElementsAre;

namespace {

// Switching on in SetUp matters because a switched-off plug-in answers 0 to an event list and
// takes nothing from it.
class IntakeTest : public PluginTest {
 protected:
  // The base SetUp must run first: resume() dispatches through the effect pointer that it fills
  // in.
  void SetUp() override {
    PluginTest::SetUp();
    resume();
  }
  // Frame positions and statuses of the midi calls so far.
  std::vector<int64_t> midi_frames() {
    std::vector<int64_t> f;
    for (const MidiCall& m : engine().midi) f.push_back(m.frame);
    return f;
  }
  // Channels count from zero, so status 0x92 shows up in channel(2). The reference reaches the
  // live core state, not a copy.
  ChannelState& channel(int i) { return core().channels[i]; }
};

// The engine stamps each midi call with the frames rendered so far. Frame 10 therefore proves that
// the call came between the two pieces, 10 and 64 - 10 = 54.
TEST_F(IntakeTest, NoteAtDeltaTenSplitsTheBlockAndEmptiesTheQueue) {
  EventList e;
  e.add(10, 0x90, 60, 100);
  EXPECT_EQ(send(e), 1);
  render(64);
  EXPECT_THAT(engine().pieces, ElementsAre(10, 54));
  ASSERT_EQ(engine().midi.size(), 1u);
  EXPECT_EQ(engine().midi[0].status, 0x90);
  EXPECT_EQ(engine().midi[0].data1, 60);
  EXPECT_EQ(engine().midi[0].data2, 100);
  EXPECT_EQ(engine().midi[0].frame, 10);
  EXPECT_EQ(plugin->queue_count, 0);
  EXPECT_EQ(channel(0).notes[60], 100);
}

// An event at the very start must not produce an empty piece, which would be recorded as a 0 ahead
// of the 64.
TEST_F(IntakeTest, DeltaZeroIsAppliedBeforeAnyFrame) {
  EventList e;
  e.add(0, 0x90, 60, 100);
  send(e);
  render(64);
  EXPECT_THAT(engine().pieces, ElementsAre(64));
  EXPECT_THAT(midi_frames(), ElementsAre(0));
}

// Deltas 100, 64 and 70 all lie at or past the end of a 64-frame block, so they land at frame 64
// in the order sent. Sorting them by delta would put the note-off for 60 (70) ahead of its note-on
// (100) and leave the note sounding.
TEST_F(IntakeTest, EventsBeyondTheBlockAreAppliedAfterItOnceAndInQueueOrder) {
  EventList e;
  e.add(100, 0x90, 60, 100);
  e.add(64, 0x90, 61, 100);
  e.add(70, 0x80, 60, 0);
  send(e);
  render(64);
  EXPECT_THAT(engine().pieces, ElementsAre(64));
  ASSERT_EQ(engine().midi.size(), 3u);
  EXPECT_EQ(engine().midi[0].data1, 60);
  EXPECT_EQ(engine().midi[1].data1, 61);
  EXPECT_EQ(engine().midi[2].status, 0x80);
  EXPECT_THAT(midi_frames(), ElementsAre(64, 64, 64));
  EXPECT_EQ(channel(0).notes[60], 0);  // the note-off was not dropped
  EXPECT_EQ(channel(0).notes[61], 100);
  render(64);
  EXPECT_EQ(engine().midi.size(), 3u);  // not applied again
}

// The block size caps each piece, and an event cuts the current piece short. With size 100 and an
// event at 150, the pieces run 0-100, 100-150, 150-250 and 250-256.
TEST_F(IntakeTest, PiecesNeverExceedTheBlockSize) {
  render(3000);
  EXPECT_THAT(engine().pieces, ElementsAre(1024, 1024, 952));
  // The size is changed between switching off and on. The recorded pieces are then cleared,
  // because the engine keeps adding to the same list.
  dispatch(effMainsChanged, 0, 0);
  dispatch(effSetBlockSize, 0, 100);
  resume();
  engine().pieces.clear();
  EventList e;
  e.add(150, 0x90, 60, 1);
  send(e);
  render(256);
  EXPECT_THAT(engine().pieces, ElementsAre(100, 50, 100, 6));
}

// Two events at 10 share one split, so no empty piece appears between them. The last event asks
// for 5 when 20 frames are already rendered, and rendering cannot go back.
TEST_F(IntakeTest, SameDeltaAndOutOfOrderDeltas) {
  EventList e;
  e.add(10, 0x90, 60, 1);
  e.add(10, 0x90, 61, 1);
  e.add(20, 0x90, 62, 1);
  e.add(5, 0x90, 63, 1);  // earlier than reached: applied at the current position
  send(e);
  render(64);
  EXPECT_THAT(engine().pieces, ElementsAre(10, 10, 44));
  EXPECT_THAT(midi_frames(), ElementsAre(10, 10, 20, 20));
}

TEST_F(IntakeTest, NegativeDeltaIsAppliedAtTheStart) {
  EventList e;
  e.add(-50, 0x90, 60, 1);
  send(e);
  render(64);
  EXPECT_THAT(midi_frames(), ElementsAre(0));
  EXPECT_THAT(engine().pieces, ElementsAre(64));
}

// A block of zero frames differs from a short one: events past the end of a real block are applied
// after it, while here even delta 0 stays queued until a block has frames.
TEST_F(IntakeTest, BlockWithoutFramesKeepsTheQueue) {
  EventList e;
  e.add(0, 0x90, 60, 1);
  send(e);
  render(0);
  EXPECT_EQ(plugin->queue_count, 1);
  EXPECT_TRUE(engine().midi.empty());
  render(8);
  EXPECT_EQ(engine().midi.size(), 1u);
}

// Hosts allocate the list for all of its entries, past the two its type declares: every one
// is read (through the list's bytes, which a bounds-checking build also accepts), null
// entries and events of other types are skipped, and the MIDI ones queue in list order.
TEST_F(IntakeTest, ListLongerThanItsDeclaredArrayIsReadInFull) {
  constexpr int kEntries = 40;
  // Sized once and not grown afterwards, because the slots keep pointers to its elements.
  std::vector<VstMidiEvent> midi(kEntries);
  VstEvent other{};
  other.type = kVstSysExType;
  other.byteSize = sizeof other;
  // The bytes start at zero, so a slot that the loop skips is a null entry.
  std::vector<unsigned char> bytes(offsetof(VstEvents, events) + kEntries * sizeof(VstEvent*), 0);
  reinterpret_cast<VstEvents*>(bytes.data())->numEvents = kEntries;
  auto* slots = reinterpret_cast<VstEvent**>(bytes.data() + offsetof(VstEvents, events));
  std::vector<int> expected;
  for (int i = 0; i < kEntries; ++i) {
    // Of the 40 entries, 6 are null (3, 10, ... 38) and 5 are of another type (5, 12, ... 33),
    // which leaves 29 to be queued.
    if (i % 7 == 3) continue;  // a null entry
    if (i % 7 == 5) {
      slots[i] = &other;
      continue;
    }
    midi[i].type = kVstMidiType;
    midi[i].byteSize = sizeof midi[i];
    // Deltas rise with the index and stay below 64, so each event falls inside the rendered block
    // and time order equals list order.
    midi[i].deltaFrames = i;
    midi[i].midiData[0] = static_cast<char>(0x90);
    midi[i].midiData[1] = static_cast<char>(i + 20);
    midi[i].midiData[2] = 100;
    slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    expected.push_back(i + 20);
  }
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, bytes.data()), 1);
  EXPECT_EQ(plugin->queue_count, static_cast<int32_t>(expected.size()));
  render(64);
  std::vector<int> got;
  for (const MidiCall& m : engine().midi) got.push_back(m.data1);
  EXPECT_EQ(got, expected);
}

struct ChannelCase {
  const char* what;
  std::vector<std::array<int, 3>> events;  // status, d1, d2 on channel 1
  // A pointer to member lets one test body check whichever field a row names.
  float ChannelState::*field;
  float expected;
};

class ChannelRows : public IntakeTest, public ::testing::WithParamInterface<ChannelCase> {};

// The rows use status bytes with a low nibble of 0, so channel(0) holds the result. The count also
// shows that the engine gets each message, even those the channel state has already absorbed.
TEST_P(ChannelRows, SetTheField) {
  const ChannelCase& c = GetParam();
  EventList e;
  for (const auto& ev : c.events) e.add(0, ev[0], ev[1], ev[2]);
  send(e);
  render(16);
  EXPECT_FLOAT_EQ(channel(0).*c.field, c.expected) << c.what;
  EXPECT_EQ(engine().midi.size(), c.events.size()) << "every controller is passed on";
}

// Bend joins two 7-bit halves: 127, 127 is 16383, which is 8191 above the centre 8192 and gives 1
// + 8191/8192 = 1.9998779 with the initial range of 2.0. Parameter 0 with data 7 sets the range to
// seven semitones, while parameter 1 leaves it at 2.0. The "bend 8192" and "pan 63" rows first
// move the field away, so that the return to 1.0 is a visible change.
INSTANTIATE_TEST_SUITE_P(
    Controllers, ChannelRows,
    ::testing::Values(
        ChannelCase{"rpn 0 data entry", {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 7}}, &ChannelState::bend_range,
                    std::pow(2.0f, 7.0f / 12.0f)},
        ChannelCase{"rpn 1 data entry", {{0xB0, 101, 1}, {0xB0, 100, 0}, {0xB0, 6, 7}}, &ChannelState::bend_range, 2.0f},
        ChannelCase{"bend 0", {{0xE0, 0, 0}}, &ChannelState::bend_factor, 0.5f},
        ChannelCase{"bend 16383", {{0xE0, 127, 127}}, &ChannelState::bend_factor, 1.9998779f},
        ChannelCase{"bend 8192", {{0xE0, 0, 127}, {0xE0, 0, 64}}, &ChannelState::bend_factor, 1.0f},
        ChannelCase{"pan 127 left", {{0xB0, 10, 127}}, &ChannelState::pan_left, 0.0f},
        ChannelCase{"pan 127 right", {{0xB0, 10, 127}}, &ChannelState::pan_right, 1.0f},
        ChannelCase{"pan 0 left", {{0xB0, 10, 0}}, &ChannelState::pan_left, 1.0f},
        ChannelCase{"pan 0 right", {{0xB0, 10, 0}}, &ChannelState::pan_right, 0.0f},
        ChannelCase{"pan 62 right", {{0xB0, 10, 62}}, &ChannelState::pan_right, 62 * 0.016190477f},
        ChannelCase{"pan 63", {{0xB0, 10, 0}, {0xB0, 10, 63}}, &ChannelState::pan_right, 1.0f},
        ChannelCase{"modulation", {{0xB0, 1, 127}}, &ChannelState::modulation, 127 * 0.007874016f},
        ChannelCase{"volume", {{0xB0, 7, 64}}, &ChannelState::volume, 64 * 0.007874016f},
        ChannelCase{"expression", {{0xB0, 11, 0}}, &ChannelState::expression, 0.0f}));

// The engine receives the status without its channel (0xE5 becomes 0xE0) and the joined value in
// data1: 0x34 * 128 + 0x12 = 6674. This is why data1 is wider than a byte. data2 still carries the
// high half.
TEST_F(IntakeTest, PitchBendReachesTheEngineAsOneValue) {
  EventList e;
  e.add(0, 0xE5, 0x12, 0x34);
  send(e);
  render(8);
  ASSERT_EQ(engine().midi.size(), 1u);
  EXPECT_EQ(engine().midi[0].status, 0xE0);
  EXPECT_EQ(engine().midi[0].data1, (0x34 << 7) | 0x12);
  EXPECT_EQ(engine().midi[0].data2, 0x34);
}

// Seven calls are expected: the four notes, a note-off for each of the two notes still held on
// channel 2, then the controller itself. The note-offs come in rising note number, 60 before 64,
// although 64 was played first.
TEST_F(IntakeTest, AllNotesOffSweepsOnlyItsChannel) {
  EventList e;
  e.add(0, 0x92, 64, 90);
  e.add(0, 0x92, 60, 80);
  e.add(0, 0x90, 70, 70);
  e.add(0, 0x92, 62, 0);  // velocity 0 ends the note: not swept
  e.add(5, 0xB2, 123, 0);
  send(e);
  render(16);
  const auto& m = engine().midi;
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[4].status, 0x80);
  EXPECT_EQ(m[4].data1, 60);
  EXPECT_EQ(m[5].status, 0x80);
  EXPECT_EQ(m[5].data1, 64);
  EXPECT_EQ(m[6].status, 0xB0);
  EXPECT_EQ(m[6].data1, 123);
  EXPECT_EQ(channel(2).notes[60], 0);
  EXPECT_EQ(channel(2).notes[64], 0);
  EXPECT_EQ(channel(0).notes[70], 70);
}

// The data bytes 10, 127 would read as a hard right pan if a status were mistaken for a
// controller. Taking 0xFF by its low nibble would then drop pan_left of channel 15 to 0.
TEST_F(IntakeTest, SystemMessagesAndStrayDataBytesReachNoOne) {
  EventList e;
  e.add(0, 0xF8, 0, 0);
  e.add(0, 0xFF, 10, 127);
  e.add(0, 0x45, 10, 127);
  send(e);
  render(16);
  EXPECT_TRUE(engine().midi.empty());
  EXPECT_FLOAT_EQ(channel(15).pan_left, 1.0f);
  EXPECT_FLOAT_EQ(channel(0).pan_left, 1.0f);
}

// Only the low seven bits count: note 0xFF becomes 127 and velocity 0x90 becomes 0x10. Unmasked,
// 255 would index past the last MIDI note.
TEST_F(IntakeTest, DataBytesAreMaskedToSevenBits) {
  EventList e;
  e.add(0, 0x9F, 0xFF, 0x90);
  e.add(0, 0xBF, 0x80 | 10, 0xFF);
  send(e);
  render(16);
  EXPECT_EQ(channel(15).notes[127], 0x10);
  EXPECT_FLOAT_EQ(channel(15).pan_left, 0.0f);  // CC 10 = 127
  ASSERT_EQ(engine().midi.size(), 2u);
  EXPECT_EQ(engine().midi[0].data1, 127);
  EXPECT_EQ(engine().midi[0].data2, 0x10);
  // Nothing beside the note array was touched.
  EXPECT_FLOAT_EQ(channel(15).volume, 1.0f);
}

// The first event is accepted before switching off, yet it must not reach the engine while off.
// Block fills its samples with -7, so zeros prove that silence was written rather than the buffers
// being left alone.
TEST_F(IntakeTest, SuspendedRendersNothingAndRefusesEvents) {
  EventList e;
  e.add(0, 0x90, 60, 100);
  send(e);
  dispatch(effMainsChanged, 0, 0);
  EventList late;
  late.add(0, 0x90, 61, 100);
  EXPECT_EQ(send(late), 0);
  Block b(64);
  render(b, 64);
  EXPECT_TRUE(engine().pieces.empty());
  EXPECT_TRUE(engine().midi.empty());
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(b.left[i], 0.0f);
    ASSERT_EQ(b.right[i], 0.0f);
  }
  EXPECT_EQ(channel(0).notes[61], 0);
}

TEST_F(IntakeTest, RenderedPiecesFillTheOutputs) {
  Block b(64);
  render(b, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.left[i], kRenderedSample);
}

TEST_F(IntakeTest, PieceDuringAPatchChangeIsSilentAndTheBlockGoesOn) {
  // Stands for a patch change in progress. The flag is cleared before the checks, since a failing
  // ASSERT leaves the test at once and would otherwise tear the plug-in down with it set.
  core().exclusion->editing.store(true);
  Block b(64);
  render(b, 64);
  core().exclusion->editing.store(false);
  EXPECT_TRUE(engine().pieces.empty());
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b.left[i], 0.0f);
}

// Unknown, null and sysex entries surround two good ones, and just those two queue. Negative
// counts and a null list still answer 1 and leave the queue as it was.
TEST_F(IntakeTest, HostileEventListsAreHarmless) {
  EventList e;
  e.add(0, 0x90, 60, 100);
  e.add(0, 0x90, 61, 100);
  VstEvent unknown{};
  unknown.type = 99;
  VstEvent sysex{};
  sysex.type = kVstSysExType;
  VstEvents* list = e.list_of({nullptr, &unknown, reinterpret_cast<VstEvent*>(&e.events[0]), nullptr, &sysex,
                               reinterpret_cast<VstEvent*>(&e.events[1])});
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list), 1);
  EXPECT_EQ(plugin->queue_count, 2);
  list->numEvents = -5;
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list), 1);
  list->numEvents = std::numeric_limits<VstInt32>::min();
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list), 1);
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, nullptr), 1);
  EXPECT_EQ(plugin->queue_count, 2);
  render(16);
  EXPECT_EQ(engine().midi.size(), 2u);
}

TEST_F(IntakeTest, QueueGrowsKeepingOrderAndStopsAtItsLimit) {
  EventList e;
  // The deltas wrap every 64 events, so event 64 asks for frame 0 after event 63 asked for 63. It
  // is applied late instead of being moved forward. Velocities run from 1 to 100, as 0 would mean
  // a note-off.
  for (int i = 0; i < 3000; ++i) e.add(i % 64, 0x90, i % 128, 1 + i % 100);
  send(e);
  EXPECT_EQ(plugin->queue_count, 3000);
  EXPECT_GE(plugin->queue_capacity, 3000);
  engine().record = true;
  render(64);
  ASSERT_EQ(engine().midi.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(engine().midi[i].data1, i % 128);

  // A list far longer than any block needs is cut at the limit.
  VstMidiEvent one = e.events[0];
  // All entries point at one event, which makes a list past the limit cheap to build. The second
  // send meets a full queue: it adds nothing and still answers 1.
  std::vector<VstEvent*> many(kQueueLimit + 100, reinterpret_cast<VstEvent*>(&one));
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, e.list_of(many)), 1);
  EXPECT_EQ(plugin->queue_count, kQueueLimit);
  EXPECT_EQ(dispatch(effProcessEvents, 0, 0, e.list_of(many)), 1);
  EXPECT_EQ(plugin->queue_count, kQueueLimit);
  EXPECT_LE(plugin->queue_capacity, kQueueLimit);
  // Recording is off so that the engine does not store a call for each of the kQueueLimit events.
  engine().record = false;
  render(64);
  EXPECT_EQ(plugin->queue_count, 0);
}

// Without output buffers no piece can be rendered, but the events must still take effect and leave
// the queue, or a note-off could be lost.
TEST_F(IntakeTest, MissingOutputsStillApplyTheEvents) {
  EventList e;
  e.add(3, 0x90, 60, 100);
  send(e);
  effect->processReplacing(effect, nullptr, nullptr, 64);
  EXPECT_TRUE(engine().pieces.empty());
  EXPECT_EQ(engine().midi.size(), 1u);
  EXPECT_EQ(plugin->queue_count, 0);
}

// The hook is a plain function with no room for a test object, so its count lives at file scope
// and the test resets it.
int invalidations = 0;
void count_invalidation(void*) { ++invalidations; }

TEST_F(IntakeTest, RedrawBitsReachAnOpenEditorOnly) {
  window_invalidate_install(count_invalidation);
  invalidations = 0;
  engine().render_bits = 1;
  render(16);
  EXPECT_EQ(invalidations, 0);  // no window: nothing
  // Any non-null address will do as a window here, because the counting hook ignores its argument.
  int fake_window = 0;
  core().link.gui_window = &fake_window;
  core().link.redraw_all = 0;
  render(16);
  EXPECT_EQ(core().link.redraw_all, 1);
  EXPECT_EQ(invalidations, 1);
  engine().render_bits = 2;
  render(16);
  EXPECT_EQ(core().link.redraw_all, 1);
  EXPECT_EQ(invalidations, 2);
  engine().render_bits = 0;
  render(16);
  EXPECT_EQ(invalidations, 2);
  // The pointer refers to a local variable, so it is cleared before that goes away, and the hook
  // is removed so that later tests do not call it.
  core().link.gui_window = nullptr;
  window_invalidate_install(nullptr);
}

}  // namespace
