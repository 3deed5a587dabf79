// Writes halvern-demo.mid, the short piece that the README renders: nine bars in A minor,
// chords with a bass note, a melody, a pitch bend, controller moves (modulation, volume,
// expression, pan) and tempo changes, as a format 1 file with a conductor track.
//
// Everything plays on MIDI channel 1: the synth takes volume, expression, pan and bend
// from that channel. Run it again to re-make the file: make_example examples/halvern-demo.mid
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "midi_file/smf_writer.h"

namespace {

constexpr int kPpq = 480;
constexpr int kEighth = kPpq / 2;
constexpr int kBar = 8 * kEighth;
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kCc = 0xB0, kBend = 0xE0;

// Tempo changes: bar, eighth in the bar, beats per minute.
struct TempoMark { int bar, eighth, bpm; };
constexpr TempoMark kTempo[] = {{0, 0, 100}, {4, 0, 120}, {7, 4, 110}, {7, 6, 100}, {8, 0, 90}};

// The harmony: one chord per bar, bass note first. `split` plays it as two half notes.
struct Chord { uint8_t notes[5]; int count; bool split; int eighths; };
constexpr Chord kChords[] = {
    {{45, 57, 60, 64}, 4, false, 8},      // Am
    {{41, 57, 60, 65}, 4, false, 8},      // F
    {{48, 55, 60, 64}, 4, false, 8},      // C
    {{43, 55, 59, 62}, 4, false, 4},      // G, beats 3 and 4 left to the bending melody
    {{38, 57, 62, 65}, 4, true, 8},       // Dm
    {{45, 57, 60, 64}, 4, true, 8},       // Am
    {{40, 56, 59, 62, 64}, 5, true, 8},   // E7
    {{45, 57, 60, 64}, 4, true, 8},       // Am
    {{33, 57, 60, 64, 71}, 5, false, 12}, // Am add 9, held to the end
};

// The melody: bar, first eighth, length in eighths, note.
struct Note { int bar, eighth, length; uint8_t note; };
constexpr Note kMelody[] = {
    {0, 2, 1, 76}, {0, 3, 1, 81}, {0, 4, 2, 84}, {0, 6, 1, 83}, {0, 7, 1, 81},
    {1, 0, 3, 81}, {1, 3, 1, 79}, {1, 4, 2, 77}, {1, 6, 2, 76},
    {2, 0, 1, 76}, {2, 1, 1, 79}, {2, 2, 2, 84}, {2, 4, 1, 86}, {2, 5, 1, 88}, {2, 6, 2, 86},
    {3, 0, 4, 83}, {3, 4, 4, 86},
    {4, 0, 1, 77}, {4, 1, 1, 74}, {4, 2, 1, 77}, {4, 3, 1, 81}, {4, 4, 2, 86}, {4, 6, 2, 84},
    {5, 0, 3, 84}, {5, 3, 1, 83}, {5, 4, 2, 81}, {5, 6, 2, 76},
    {6, 0, 1, 80}, {6, 1, 1, 83}, {6, 2, 1, 86}, {6, 3, 1, 88}, {6, 4, 2, 86}, {6, 6, 2, 83},
    {7, 0, 6, 81}, {7, 6, 2, 80},
    {8, 0, 12, 81},
};

// A controller glide: from value a to value b over a span of ticks, one step per sixteenth.
struct Glide { uint8_t controller; int from_bar, from_eighth, to_bar, to_eighth; int a, b; };
constexpr Glide kGlides[] = {
    {1, 2, 0, 3, 8, 0, 90},     // modulation rises through bars 3 and 4
    {1, 4, 0, 5, 0, 90, 0},     // and falls back in bar 5
    {11, 4, 0, 6, 0, 70, 127},  // expression swells through bars 5 and 6
    {10, 4, 0, 5, 4, 64, 20},   // pan sweeps left,
    {10, 5, 4, 7, 4, 20, 108},  // right,
    {10, 7, 4, 8, 0, 108, 64},  // and back to the centre
    {11, 8, 4, 9, 4, 127, 50},  // the last chord fades
};

struct Ev { int64_t tick; uint8_t status, d1, d2; };

int64_t at(int bar, int eighth) { return int64_t{bar} * kBar + int64_t{eighth} * kEighth; }

void sort_by_tick(std::vector<Ev>& evs) {
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
}

SmfTrackWriter track_from(const char* name, std::vector<Ev> evs, int64_t end) {
  sort_by_tick(evs);
  SmfTrackWriter t;
  t.meta(0, 0x03, std::vector<uint8_t>(name, name + std::strlen(name)));
  for (const Ev& e : evs) t.channel(e.tick, e.status, e.d1, e.d2);
  t.end(end);
  return t;
}

SmfTrackWriter conductor(int64_t end) {
  SmfTrackWriter t;
  const char name[] = "Halvern demo";
  t.meta(0, 0x03, std::vector<uint8_t>(name, name + sizeof name - 1));
  t.meta(0, 0x58, {4, 2, 24, 8});  // 4/4
  for (const TempoMark& m : kTempo) t.tempo(at(m.bar, m.eighth), static_cast<uint32_t>(60000000 / m.bpm));
  t.end(end);
  return t;
}

std::vector<Ev> chord_events() {
  std::vector<Ev> evs;
  for (int bar = 0; bar < static_cast<int>(std::size(kChords)); ++bar) {
    const Chord& c = kChords[bar];
    int parts = c.split ? 2 : 1;
    int len = c.eighths / parts;
    for (int p = 0; p < parts; ++p) {
      int64_t on = at(bar, p * len);
      int64_t off = on + int64_t{len} * kEighth - kEighth / 8;  // a short breath between chords
      for (int i = 0; i < c.count; ++i) {
        uint8_t vel = i == 0 ? 84 : static_cast<uint8_t>(66 + 4 * p);
        evs.push_back({on, kNoteOn, c.notes[i], vel});
        evs.push_back({off, kNoteOff, c.notes[i], 64});
      }
    }
  }
  return evs;
}

std::vector<Ev> melody_events() {
  std::vector<Ev> evs;
  for (const Note& n : kMelody) {
    int64_t on = at(n.bar, n.eighth);
    uint8_t vel = static_cast<uint8_t>(n.eighth % 2 == 0 ? 100 : 86);
    evs.push_back({on, kNoteOn, n.note, vel});
    evs.push_back({on + int64_t{n.length} * kEighth - kEighth / 4, kNoteOn, n.note, 0});
  }
  // The last note of bar 4 bends up a whole tone during beat 3 and returns during beat 4.
  constexpr int kSteps = 16;
  for (int i = 0; i <= kSteps; ++i) {
    int up = 8192 + (8191 * i) / kSteps;
    int down = 16383 - (8191 * i) / kSteps;
    int64_t step = int64_t{i} * (2 * kEighth) / kSteps;
    evs.push_back({at(3, 4) + step, kBend, static_cast<uint8_t>(up & 0x7F), static_cast<uint8_t>(up >> 7)});
    evs.push_back({at(3, 6) + step, kBend, static_cast<uint8_t>(down & 0x7F), static_cast<uint8_t>(down >> 7)});
  }
  return evs;
}

std::vector<Ev> controller_events() {
  std::vector<Ev> evs = {{0, kCc, 7, 100}, {0, kCc, 11, 100}, {0, kCc, 10, 64}, {0, kCc, 1, 0}};
  constexpr int kSixteenth = kEighth / 2;
  for (const Glide& g : kGlides) {
    int64_t from = at(g.from_bar, g.from_eighth), to = at(g.to_bar, g.to_eighth);
    int64_t steps = (to - from) / kSixteenth;
    for (int64_t i = 0; i <= steps; ++i) {
      int value = g.a + static_cast<int>((g.b - g.a) * i / steps);
      evs.push_back({from + i * kSixteenth, kCc, g.controller, static_cast<uint8_t>(value)});
    }
  }
  return evs;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/halvern-demo.mid";
  int64_t end = at(9, 4) + kEighth;
  std::vector<SmfTrackWriter> tracks = {conductor(end), track_from("Chords", chord_events(), end),
                                        track_from("Melody", melody_events(), end),
                                        track_from("Controllers", controller_events(), end)};
  std::vector<uint8_t> bytes = smf_file(1, kPpq, tracks);
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_example: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
