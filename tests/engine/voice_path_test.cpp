// The voice lanes against one voice after another: every path this CPU runs gives the same
// bits for every factory program, through attacks, stage changes, releases, voices that end
// inside a piece, glides, pitch bend and controllers, with notes at both ends of the
// keyboard (tables longer than the modulation wave's, the last table of a store) and pieces
// that do not fill the lanes' step.
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine_fixture.h"

namespace {

constexpr SimdPath kPaths[] = {SimdPath::scalar, SimdPath::sse2, SimdPath::avx2};
constexpr int16_t kNotesPlayed[kVoices] = {12, 115, 40, 43, 47, 50, 52, 55, 57, 60, 62, 64, 67, 71, 74, 78};
constexpr int16_t kChord[kVoices] = {48, 50, 52, 55, 57, 60, 62, 64, 67, 69, 71, 72, 74, 76, 77, 78};

// How a voice ends a performance: its state and its three positions.
struct VoiceEnd {
  uint8_t state;
  int8_t note;
  int32_t count;
  float phase, sub_phase, lfo_phase;
};

struct Take {
  std::vector<float> out;
  std::vector<VoiceEnd> voices;
  bool pumped = false;  // some voice filter's guard calmed its control
};

using PatchEdit = void (*)(Patch&);
using Play = std::function<void(int32_t frames)>;
// What is played: notes, controllers and how many frames between them.
using Score = std::function<void(EngineHandle&, const Play&)>;

// Voices struck apart, at their own velocities, and released apart.
void voices_apart(EngineHandle& h, const Play& play) {
  for (int v = 0; v < 4; ++v) h.note_on(kNotesPlayed[v], 30 + v * 30);
  play(700);
  for (int v = 4; v < kVoices; ++v) h.note_on(kNotesPlayed[v], 1 + v * 8);
  play(1500);
  h.core.channels[0].bend_factor = 1.06f;
  midi(*h, 0xE0, 0, 0);
  h.core.channels[0].volume = 0.6f;
  midi(*h, 0xB0, 7, 76);
  midi(*h, 0xB0, 1, 127);
  play(900);
  midi(*h, 0xB0, 20, 100);  // the sub-oscillator leaves the main wave
  midi(*h, 0xB0, 21, 90);
  play(600);
  for (int v = 0; v < kVoices; v += 2) h.note_off(kNotesPlayed[v]);
  play(2500);
  midi(*h, 0xB0, 20, 64);  // and comes back
  midi(*h, 0xB0, 21, 64);
  for (int v = 1; v < kVoices; v += 2) h.note_off(kNotesPlayed[v]);
  play(3000);
}

Take perform(int program, SimdPath path, float rate, int32_t block, PatchEdit edit, const Score& score) {
  EngineHandle h(rate, block, 1);
  h->voice_path = path;
  h->patch = &h->bank[program];
  if (edit != nullptr) edit(h->bank[program]);
  recompute(*h, UPD_ALL);
  Take t;
  const Play play = [&](int32_t frames) {
    std::vector<float> right;
    const std::vector<float> left = h.play(frames, &right);
    t.out.insert(t.out.end(), left.begin(), left.end());
    t.out.insert(t.out.end(), right.begin(), right.end());
  };
  score(h, play);
  for (const Voice& v : h->voice) t.voices.push_back({v.state, v.note, v.count, v.phase, v.sub_phase, v.lfo_phase});
  for (const Filter& f : h->vflt) t.pumped |= f.pumped;
  return t;
}

bool same_voices(const std::vector<VoiceEnd>& a, const std::vector<VoiceEnd>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const VoiceEnd &x = a[i], &y = b[i];
    if (x.state != y.state || x.note != y.note || x.count != y.count) return false;
    if (std::memcmp(&x.phase, &y.phase, sizeof x.phase) != 0 || std::memcmp(&x.sub_phase, &y.sub_phase, sizeof x.phase) != 0 ||
        std::memcmp(&x.lfo_phase, &y.lfo_phase, sizeof x.phase) != 0)
      return false;
  }
  return true;
}

Take expect_paths_agree(int program, float rate, int32_t block, PatchEdit edit = nullptr, const Score& score = voices_apart) {
  const Take reference = perform(program, SimdPath::scalar, rate, block, edit, score);
  EXPECT_GT(peak(reference.out), 0.0f) << "program " << program;
  for (SimdPath path : kPaths) {
    if (path == SimdPath::scalar || !simd_path_available(path)) continue;
    const Take t = perform(program, path, rate, block, edit, score);
    if (t.out.size() != reference.out.size()) {
      ADD_FAILURE() << "lengths differ";
      continue;
    }
    EXPECT_EQ(std::memcmp(t.out.data(), reference.out.data(), t.out.size() * sizeof(float)), 0)
        << "program " << program << " path " << static_cast<int>(path) << " at " << rate << " Hz, block " << block;
    EXPECT_TRUE(same_voices(t.voices, reference.voices)) << "program " << program << " path " << static_cast<int>(path);
  }
  return reference;
}

TEST(VoicePaths, EveryProgramGivesTheSameBitsOnEveryPath) {
  for (int program = 0; program < kBankSlots; ++program) expect_paths_agree(program, 44100.0f, 37);
}

TEST(VoicePaths, SameBitsInLongPiecesAt48k) {
  for (int program : {0, 3, 13, 29}) expect_paths_agree(program, 48000.0f, 512);
}

// A chord struck at once at one velocity: its voices' envelopes and LFO agree sample for
// sample, so the lanes play them in unison (one group's envelopes for every group, the
// positions of all groups side by side). It is released together while its envelopes still
// move, struck again, and then one voice of the last group leaves the unison while the
// others hold. With 16, 12 and 5 voices: four, three and two groups of SSE2 lanes, two
// groups of AVX2 lanes and one (which plays as it would out of unison).
Score chord_together(int voices) {
  return [voices](EngineHandle& h, const Play& play) {
    h.core.channels[0].bend_factor = 0.97f;
    midi(*h, 0xE0, 0, 0);
    midi(*h, 0xB0, 1, 100);
    for (int v = 0; v < voices; ++v) h.note_on(kChord[v], 100);
    play(300);
    for (int v = 0; v < voices; ++v) h.note_off(kChord[v]);
    play(1500);
    for (int v = 0; v < voices; ++v) h.note_on(kChord[v], 100);
    play(1900);
    h.note_off(kChord[voices - 1]);
    play(600);
    h.note_on(kChord[voices - 1], 100);
    play(700);
    for (int v = 0; v < voices; ++v) h.note_off(kChord[v]);
    play(2000);
  };
}

TEST(VoicePaths, ChordsStruckTogetherGiveTheSameBitsOnEveryPath) {
  for (int voices : {16, 12, 5})
    for (int program = 0; program < kBankSlots; ++program)
      expect_paths_agree(program, 44100.0f, 37, nullptr, chord_together(voices));
  for (int32_t block : {64, 512})
    for (int program : {0, 13}) expect_paths_agree(program, 48000.0f, block, nullptr, chord_together(kVoices));
}

// Two chords struck apart with the LFO running: each chord's voices share an LFO position,
// the two chords do not, so groups of lanes that read the LFO once each read it at their own
// position within the same step.
std::vector<float> two_chords_with_lfo(SimdPath path) {
  EngineHandle h(48000.0f, 256, 1);
  h->voice_path = path;
  h->patch = &h->bank[0];
  h->patch->lfo_form = 0;  // a sine
  h->patch->lfo_freq = 3.0f;
  h->patch->lfo_amp = 60;
  h->patch->lfo_pch = 25;
  h->patch->lfo_lpf = 40;
  recompute(*h, UPD_ALL);
  std::vector<float> out;
  auto play = [&](int32_t frames) {
    const std::vector<float> left = h.play(frames);
    out.insert(out.end(), left.begin(), left.end());
  };
  for (int16_t note : {48, 52, 55, 60}) h.note_on(note, 100);
  play(300);
  for (int16_t note : {62, 64, 67, 71}) h.note_on(note, 90);
  play(1500);
  return out;
}

TEST(VoicePaths, ChordsAtTheirOwnLfoPositionsGiveTheSameBits) {
  const std::vector<float> reference = two_chords_with_lfo(SimdPath::scalar);
  ASSERT_GT(peak(reference), 0.0f);
  for (SimdPath path : {SimdPath::sse2, SimdPath::avx2}) {
    if (!simd_path_available(path)) continue;
    const std::vector<float> t = two_chords_with_lfo(path);
    ASSERT_EQ(t.size(), reference.size());
    EXPECT_EQ(std::memcmp(t.data(), reference.data(), t.size() * sizeof(float)), 0) << "path " << static_cast<int>(path);
  }
}

// A resonant low-pass swept by the modulation wave as its LFO: the sweep pumps the voice
// filters, whose guard bounds each output inside the lanes and then calms the voices on
// the per-voice path; the lanes must meet the bound and trip where the per-voice path does.
TEST(VoicePaths, PumpedFiltersGiveTheSameBitsOnEveryPath) {
  const PatchEdit pumping = [](Patch& p) {
    p.reso = 200;
    p.lfo_form = 5;
    p.lfo_freq = 12.5f;
    p.lfo_lpf = -62;
    p.mod_amp = 98;
  };
  for (int32_t block : {37, 512}) {
    const Take t = expect_paths_agree(26, 48000.0f, block, pumping);
    EXPECT_TRUE(t.pumped) << "block " << block;
    EXPECT_LT(peak(t.out), 20.0f) << "block " << block;
  }
}

TEST(VoicePaths, TheBestPathRunsHere) {
  EXPECT_TRUE(simd_path_available(SimdPath::sse2));
  EXPECT_TRUE(simd_path_available(simd_path_best()));
  EngineHandle h;
  EXPECT_EQ(h->voice_path, simd_path_best());
  // Which lanes this machine compared (under Wine: what the Windows build detects).
  std::printf("best voice path here: %s\n", simd_path_best() == SimdPath::avx2 ? "AVX2" : "SSE2");
}

}  // namespace
