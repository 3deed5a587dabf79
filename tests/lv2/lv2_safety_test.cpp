// What a host hands the LV2 plug-in cannot crash it, hang it or corrupt it: state that is
// damaged or short is refused whole, keeping what was there; NaN and out-of-range control
// values, events out of order and huge runs give the VST 2 module's results; malformed atom
// sequences are read up to their first flaw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include "lv2/lv2_synth.h"
#include "lv2/lv2_uris.h"
#include "lv2_render.h"
#include "synth/synth_api.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 256;

// ---- state ----

struct FakeState {
  std::vector<unsigned char> bank;
  uint32_t bank_type = 0;
  // The bank needs this flag to count as stored, whereas the program has none and counts as absent
  // when its bytes are empty.
  bool has_bank = false;
  std::vector<unsigned char> program;
  uint32_t program_type = 0;
  uint32_t bank_key = 0, program_key = 0;
};

// Plays the host's side of a restore. The pointer it returns leads into the FakeState itself, so
// that object must stay alive and unchanged until restore() is done.
const void* fake_retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto& s = *static_cast<FakeState*>(handle);
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  if (key == s.bank_key && s.has_bank) {
    *size = s.bank.size();
    *type = s.bank_type;
    return s.bank.data();
  }
  if (key == s.program_key && !s.program.empty()) {
    *size = s.program.size();
    *type = s.program_type;
    return s.program.data();
  }
  // Null is how a host says that it holds no value for a key. The "nothing at all" case ends here
  // for both keys.
  return nullptr;
}

// Plays the host's side of a save. The bytes are copied, because the plug-in's pointer need not
// outlive the call, and a key that matches neither is dropped while success is still reported.
LV2_State_Status fake_store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                            uint32_t) {
  auto& s = *static_cast<FakeState*>(handle);
  const auto* bytes = static_cast<const unsigned char*>(value);
  if (key == s.bank_key) {
    s.bank.assign(bytes, bytes + size);
    s.bank_type = type;
    s.has_bank = true;
  } else if (key == s.program_key) {
    s.program.assign(bytes, bytes + size);
    s.program_type = type;
  }
  return LV2_STATE_SUCCESS;
}

const LV2_State_Interface& state_interface(Lv2Hosted& h) {
  return *static_cast<const LV2_State_Interface*>(lv2_extension_data(h, LV2_STATE__interface));
}

// Takes a snapshot of the instance's state through its own save(). Both keys have to be looked up
// first, since fake_store sorts the values by comparing against them. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
FakeState saved(Lv2Hosted& h) {
  FakeState s;
  s.bank_key = lv2_urid(h, HALVERN_LV2_STATE_BANK);
  s.program_key = lv2_urid(h, HALVERN_LV2_STATE_PROGRAM);
  EXPECT_EQ(state_interface(h).save(lv2_instance_handle(h), fake_store, &s, 0, lv2_features(h)), LV2_STATE_SUCCESS);
  return s;
}

// Two notes held for 5000 frames inside a quarter of a second. The releases fall at frame 136 of
// the twentieth block (19 × 256 = 4864), and 11025 frames are 43 whole blocks and 17 frames over.
const Play kChord{
    {{0, 0x90, 60, 100}, {0, 0x90, 67, 100}, {5000, 0x80, 60, 0}, {5000, 0x80, 67, 0}}, {}, 11025, kBlock};

// Instance a is edited and saved, b is restored from it, and fresh is left at its start state. The
// last one is the control: without it, a and b could agree merely because the edits were
// inaudible.
TEST(Lv2State, SavedSessionRestoresIntoANewInstance) {
  Lv2Hosted a, b, fresh;
  ASSERT_TRUE(open_installed(a, kRate, kBlock)) << a.error;
  ASSERT_TRUE(open_installed(b, kRate, kBlock));
  ASSERT_TRUE(open_installed(fresh, kRate, kBlock));
  ASSERT_TRUE(lv2_apply_preset(a, 14));
  // Edits taken by one silent run, so the two instances meet the chord alike.
  const Play edits{{}, {{0, 23, 0.7f}, {0, 36, 0.8f}, {0, 0, 0.5f}}, kBlock, kBlock};
  render_lv2(a, edits);
  // And one edit made in the editor, which the host's copy of the port never sees.
  synth_set_param(static_cast<Lv2Synth*>(lv2_instance_handle(a))->synth, 22, 0.2f);
  auto session = lv2_save_state(a);
  ASSERT_TRUE(session);
  // The restore comes before b's silent block, so that block already runs with the restored
  // settings, as a's did with its edits.
  ASSERT_TRUE(lv2_restore_state(b, *session));
  // Both instances have run as long when the chord comes: the LFO keeps time.
  const Play silent{{}, {}, kBlock, kBlock};
  render_lv2(b, silent);
  render_lv2(fresh, silent);
  // Rendered once and kept for both comparisons, since each render moves the instance on and a
  // second one would begin where the first chord ended.
  const Stereo restored = render_lv2(b, kChord);
  EXPECT_TRUE(same_bits(restored, render_lv2(a, kChord)));
  EXPECT_FALSE(same_bits(restored, render_lv2(fresh, kChord)));
  // The bank and the current program came along whole.
  const FakeState sa = saved(a), sb = saved(b);
  EXPECT_EQ(sa.bank, sb.bank);
  // 33 programs of 312 bytes each, 10296 bytes in all.
  EXPECT_EQ(sa.bank.size(), 33u * 312u);
  EXPECT_EQ(sb.program, sa.program);
}

// Each case damages a copy of one good state and offers it to a target set to another preset. The
// target must refuse it, save the same bytes as before, and still sound like a twin that was never
// offered anything.
TEST(Lv2State, DamagedOrShortStateIsRefusedKeepingWhatWasThere) {
  Lv2Hosted donor;
  ASSERT_TRUE(open_installed(donor, kRate, kBlock)) << donor.error;
  ASSERT_TRUE(lv2_apply_preset(donor, 20));
  const FakeState good = saved(donor);  // a bank and program that differ from the target's
  const uint32_t chunk = lv2_urid(donor, LV2_ATOM__Chunk), text = lv2_urid(donor, LV2_ATOM__String);
  // Lays out the first `size` bytes of a program number, with zeros after the fourth byte if more
  // are asked for. The smaller of the two sizes bounds the copy, so a two-byte program reads only
  // half of the int32_t.
  const auto program_bytes = [](int32_t p, size_t size) {
    std::vector<unsigned char> b(size, 0);
    std::memcpy(b.data(), &p, std::min(size, sizeof p));
    return b;
  };
  struct Damage {
    const char* what;
    void (*apply)(FakeState&);
  };
  std::vector<std::pair<const char*, FakeState>> cases;
  // Starts from a new copy of the good state each time, so every case carries just its own damage.
  const auto add = [&](const char* what, auto change) {
    FakeState s = good;
    change(s);
    cases.emplace_back(what, s);
  };
  // One byte less than the 312 that a record takes.
  add("bank shorter than one record", [](FakeState& s) { s.bank.resize(311); });
  add("bank of all 0xFF", [](FakeState& s) { std::fill(s.bank.begin(), s.bank.end(), 0xFF); });
  add("first record of version 1", [](FakeState& s) { s.bank[0] = 1; });
  add("bank typed as a string", [&](FakeState& s) { s.bank_type = text; });
  // Programs are numbered 0 to 32, so 33 is the first number past the end and -1 the last one
  // before the start.
  add("program 33", [&](FakeState& s) { s.program = program_bytes(33, 4); });
  add("program -1", [&](FakeState& s) { s.program = program_bytes(-1, 4); });
  add("program of two bytes", [&](FakeState& s) { s.program = program_bytes(3, 2); });
  add("nothing at all", [](FakeState& s) {
    s.has_bank = false;
    s.program.clear();
  });
  // Makes sure the good bank is typed as a chunk, so that retyping it as a string really is a
  // change.
  ASSERT_EQ(good.bank_type, chunk);
  for (auto& [what, state] : cases) {
    SCOPED_TRACE(what);
    Lv2Hosted target, untouched;
    ASSERT_TRUE(open_installed(target, kRate, kBlock));
    ASSERT_TRUE(open_installed(untouched, kRate, kBlock));
    // Preset 9 differs from the donor's 20, so a state taken only in part would show in the
    // comparisons below.
    ASSERT_TRUE(lv2_apply_preset(target, 9));
    ASSERT_TRUE(lv2_apply_preset(untouched, 9));
    const FakeState before = saved(target);
    EXPECT_NE(state_interface(target).restore(lv2_instance_handle(target), fake_retrieve, &state, 0,
                                              lv2_features(target)),
              LV2_STATE_SUCCESS);
    const FakeState after = saved(target);
    EXPECT_EQ(after.bank, before.bank);
    EXPECT_EQ(after.program, before.program);
    // The saved bytes may match while the running synth has changed, so the sound is compared with
    // the twin's as well.
    EXPECT_TRUE(same_bits(render_lv2(target, kChord), render_lv2(untouched, kChord)));
  }
}

// ---- controls, events, runs ----

TEST(Lv2Hostile, NonFiniteAndOutOfRangeControlsGiveTheVst2Results) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Play play = kChord;
  // Every change sits on the first frame of a block (0, 256, 512 and 768), as ParamChange
  // requires. Both sides get the same list, and the -1 below leaves the VST 2 module in its start
  // program, like the LV2 instance, which was given no preset.
  play.params = {{0, 0, nan}, {0, 22, inf}, {0, 9, -1.0f}, {kBlock, 41, 2.0f}, {kBlock, 38, 1e30f},
                 {kBlock * 2, 23, -inf}, {kBlock * 3, 16, nan}};
  Lv2Hosted h;
  ASSERT_TRUE(open_installed(h, kRate, kBlock)) << h.error;
  const Stereo lv2 = render_lv2(h, play);
  EXPECT_TRUE(finite(lv2));
  EXPECT_TRUE(same_bits(lv2, render_vst(kRate, -1, play)));
}

// One block of events handed over exactly as listed, then more blocks, both ways.
Stereo listed_both(const std::vector<HostMidi>& list, bool vst) {
  // Eight blocks make 2048 frames. The whole list is handed over once, before the first block, so
  // an event stamped 256 or later lies outside the run it is sent for.
  Stereo out{std::vector<float>(kBlock * 8), std::vector<float>(kBlock * 8)};
  HostedPlugin v;
  Lv2Hosted l;
  if (vst) {
    hosted_open(v, HALVERN_MODULE_PATH);
    hosted_set_rate(v, kRate);
    hosted_set_block_size(v, kBlock);
    hosted_resume(v);
    hosted_send_midi(v, list.data(), list.size());
  } else {
    open_installed(l, kRate, kBlock);
    lv2_send_midi(l, list.data(), list.size());
  }
  for (int b = 0; b < 8; ++b) {
    float* outs[2] = {out.left.data() + b * kBlock, out.right.data() + b * kBlock};
    if (vst)
      hosted_process(v, nullptr, outs, kBlock);
    else
      lv2_process(l, outs, kBlock);
  }
  if (vst) hosted_close(v);
  return out;
}

TEST(Lv2Hostile, EventsOutOfOrderLandAsTheVst2ModulePlaysThem) {
  // The release of note 60 at frame 50 is listed after its start at frame 100, frame 700 lies
  // beyond the 256-frame block, and -20 lies before it.
  const std::vector<HostMidi> list = {
      {100, {0x90, 60, 100}}, {10, {0x90, 64, 100}}, {50, {0x80, 60, 0}}, {700, {0x90, 67, 90}}, {-20, {0x90, 71, 90}},
  };
  const Stereo lv2 = listed_both(list, false);
  // Two silent renders would also be bit-identical, so the sound must first be shown to be there.
  EXPECT_GT(peak(lv2), 0.01f);
  EXPECT_TRUE(same_bits(lv2, listed_both(list, true)));
}

TEST(Lv2Hostile, HugeRunsArePlayedInPiecesAsTheVst2ModulePlaysThem) {
  // About 390 times the block size the instances were opened with. The last event of the chord
  // falls on the very last frame, 99999.
  constexpr int32_t kHuge = 100000;
  const std::vector<HostMidi> chord = {{0, {0x90, 60, 100}}, {30000, {0x80, 60, 0}}, {99999, {0x90, 62, 100}}};
  Stereo lv2{std::vector<float>(kHuge), std::vector<float>(kHuge)}, vst = lv2;
  Lv2Hosted l;
  ASSERT_TRUE(open_installed(l, kRate, kBlock)) << l.error;
  float* lo[2] = {lv2.left.data(), lv2.right.data()};
  // A run of no frames, which the VST 2 side is not given. The match at the end therefore also
  // shows that it left the sound unchanged.
  lv2_process(l, lo, 0);
  lv2_send_midi(l, chord.data(), chord.size());
  lv2_process(l, lo, kHuge);
  HostedPlugin v;
  ASSERT_TRUE(hosted_open(v, HALVERN_MODULE_PATH));
  hosted_set_rate(v, kRate);
  hosted_set_block_size(v, kBlock);
  hosted_resume(v);
  hosted_send_midi(v, chord.data(), chord.size());
  float* vo[2] = {vst.left.data(), vst.right.data()};
  hosted_process(v, nullptr, vo, kHuge);
  hosted_close(v);
  EXPECT_GT(peak(lv2), 0.01f);
  EXPECT_TRUE(same_bits(lv2, vst));
}

TEST(Lv2Hostile, NoNoteHangsOnAcrossADeactivation) {
  Lv2Hosted h;
  ASSERT_TRUE(open_installed(h, kRate, kBlock)) << h.error;
  // The notes are on two MIDI channels (0x90 and 0x93) and get no note-off, so only the restart
  // can end them.
  const std::vector<HostMidi> held = {{0, {0x90, 60, 100}}, {0, {0x93, 67, 100}}};
  lv2_send_midi(h, held.data(), held.size());
  // Two seconds of runs with a stop and a start after the first.
  Stereo out{std::vector<float>(88064), std::vector<float>(88064)};
  for (size_t pos = 0; pos < out.left.size(); pos += kBlock) {
    float* o[2] = {out.left.data() + pos, out.right.data() + pos};
    lv2_process(h, o, kBlock);
    // The restart follows the first block, so that block holds the notes sounding before the stop.
    // The buffer is 344 × 256 frames long, which leaves no partial block at the end.
    if (pos == 0) lv2_restart(h);
  }
  const Stereo first{{out.left.begin(), out.left.begin() + kBlock}, {out.right.begin(), out.right.begin() + kBlock}};
  const Stereo last{{out.left.end() - kBlock, out.left.end()}, {out.right.end() - kBlock, out.right.end()}};
  EXPECT_GT(peak(first), 0.01f);
  // A tiny limit instead of exact zero leaves room for a tail that is still dying away.
  EXPECT_LT(peak(last), 1e-6f);
}

// An atom sequence written byte by byte, so it can be made wrong.
struct RawSequence {
  // 64-bit words give the 8-byte alignment that atoms need. The first two hold the 16-byte
  // sequence header.
  std::vector<uint64_t> words = std::vector<uint64_t>(2);

  LV2_Atom_Sequence& head() { return *reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
  // Appends an event: a 16-byte header, then the body padded to whole words, so three MIDI bytes
  // take 2 + 1 words. A non-zero claimed_size changes only the size written in the header, not the
  // room taken. Growing the vector may move it, so pointers and head() references from before the
  // call must not be used afterwards.
  void event(int64_t frames, uint32_t type, std::vector<uint8_t> bytes, uint32_t claimed_size = 0) {
    const size_t at = words.size();
    words.resize(at + 2 + (bytes.size() + 7) / 8);
    auto* ev = reinterpret_cast<LV2_Atom_Event*>(words.data() + at);
    ev->time.frames = frames;
    ev->body.type = type;
    ev->body.size = claimed_size ? claimed_size : static_cast<uint32_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(ev + 1, bytes.data(), bytes.size());
    // An atom's size leaves out its own 8-byte header, hence one word less. After one three-byte
    // event there are 5 words and the size is 32.
    head().atom.size = static_cast<uint32_t>((words.size() - 1) * 8);
  }
};

struct Malformed {
  const char* what;
  RawSequence sent;
  std::vector<HostMidi> same_as;  // what a well-formed host would have sent for the same effect
};

// The URIDs are looked up through h but the sequences go to other instances, so all of them must
// map a URI to the same number.
std::vector<Malformed> malformed_cases(Lv2Hosted& h) {
  const uint32_t midi = lv2_urid(h, LV2_MIDI__MidiEvent), seq = lv2_urid(h, LV2_ATOM__Sequence),
                 frames = lv2_urid(h, LV2_ATOM__frameTime), beats = lv2_urid(h, LV2_ATOM__beatTime),
                 chunk = lv2_urid(h, LV2_ATOM__Chunk), integer = lv2_urid(h, LV2_ATOM__Int);
  // Builds an empty, well-formed sequence. Zero stands for "use the default", which works because
  // 0 is not a valid URID.
  const auto base = [&](uint32_t type = 0, uint32_t unit = 0) {
    RawSequence r;
    r.head().atom.type = type ? type : seq;
    r.head().atom.size = sizeof(LV2_Atom_Sequence_Body);
    r.head().body.unit = unit ? unit : frames;
    return r;
  };
  std::vector<Malformed> cases;
  RawSequence r = base();
  r.event(20, midi, {0x90, 60, 100});
  // Adding the 16-byte event header to this size wraps to 0 in 32 bits, so a bounds check done in
  // that width would let it through. Only the note before it is expected to sound.
  r.event(40, midi, {0x90, 64, 100}, 0xFFFFFFF0u);
  cases.push_back({"event body past the end", r, {{20, {0x90, 60, 100}}}});
  r = base();
  r.event(20, midi, {0x90, 60, 100});
  // Has to come after event(), which rewrites the size. Four bytes cannot hold even the 8-byte
  // sequence body.
  r.head().atom.size = 4;
  cases.push_back({"sequence shorter than its header", r, {}});
  r = base(chunk);
  r.event(20, midi, {0x90, 60, 100});
  cases.push_back({"not a sequence", r, {}});
  r = base(0, beats);
  r.event(20, midi, {0x90, 60, 100});
  // The note is still expected, but at frame 0, since a time in beats is no frame number.
  cases.push_back({"stamped in beats", r, {{0, {0x90, 60, 100}}}});
  r = base();
  // These three events are to be skipped without ending the read: one has no bytes, one is not
  // MIDI, and one starts with a data byte. The note after them must still sound.
  r.event(5, midi, {});
  r.event(6, integer, {1, 2, 3, 4});
  r.event(7, midi, {0x40, 0x41});
  r.event(8, midi, {0x90, 60, 100});
  cases.push_back({"empty, foreign and status-less events", r, {{8, {0x90, 60, 100}}}});
  r = base();
  r.event(-5, midi, {0x90, 200, 255});
  r.event(1 << 30, midi, {0x90, 67, 100});
  // Data bytes keep their low seven bits, so 200 becomes 72 and 255 becomes 127. Frame -5 counts
  // as 0, and the far time counts as kBlock, the first frame past the run.
  cases.push_back({"negative and far times, 8-bit data", r, {{0, {0x90, 72, 127}}, {kBlock, {0x90, 67, 100}}}});
  return cases;
}

TEST(Lv2Hostile, MalformedSequencesAreReadUpToTheirFirstFlaw) {
  Lv2Hosted probe;
  ASSERT_TRUE(open_installed(probe, kRate, kBlock)) << probe.error;
  for (Malformed& m : malformed_cases(probe)) {
    SCOPED_TRACE(m.what);
    Lv2Hosted sent, reference;
    ASSERT_TRUE(open_installed(sent, kRate, kBlock));
    ASSERT_TRUE(open_installed(reference, kRate, kBlock));
    Stereo a{std::vector<float>(kBlock * 4), std::vector<float>(kBlock * 4)}, b = a;
    for (int blk = 0; blk < 4; ++blk) {
      float* ao[2] = {a.left.data() + blk * kBlock, a.right.data() + blk * kBlock};
      float* bo[2] = {b.left.data() + blk * kBlock, b.right.data() + blk * kBlock};
      // The input is given for the first block only; the three blocks after it show whether
      // anything sent there has a later effect.
      if (blk == 0) {
        lv2_set_atom_input(sent, m.sent.words.data(), m.sent.words.size() * 8);
        lv2_send_midi(reference, m.same_as.data(), m.same_as.size());
      }
      lv2_process(sent, ao, kBlock);
      lv2_process(reference, bo, kBlock);
    }
    EXPECT_TRUE(finite(a));
    // Comparing bytes is stricter than comparing floats, as it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * 4), 0);
  }
}

}  // namespace
