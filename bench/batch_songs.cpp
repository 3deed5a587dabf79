// Writes N different songs for measuring batch rendering: each about 20 seconds at 120
// bpm, a four-note chord per bar under an eighth-note melody, drawn from a fixed-seed
// generator so that every run measures the same songs.
//   batch_songs FOLDER [COUNT]   (COUNT 32 unless given)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi_file/smf_writer.h"

namespace {

constexpr int kPpq = 480;
constexpr int kBars = 10;
constexpr int kEighth = kPpq / 2;
// 8 * 240 = 1920 ticks, so the ten bars span 19200 ticks: 40 quarter notes of 500000 µs, or 20
// seconds.
constexpr int kBar = 8 * kEighth;

struct Rng {
  uint32_t s;
  uint32_t next(uint32_t n) {
    // The state wraps modulo 2^32; the shift then drops the low bits, which repeat after short
    // periods. n must not be zero.
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  }
};

std::vector<uint8_t> song(uint32_t seed) {
  // The odd multiplier gives each seed its own starting state; seed 0 starts from 1.
  Rng rng{seed * 2654435761u + 1};
  constexpr uint8_t kScale[] = {0, 2, 3, 5, 7, 8, 10};
  const uint8_t root = static_cast<uint8_t>(40 + rng.next(12));
  struct Ev { int tick; uint8_t status, a, b; };
  std::vector<Ev> evs;
  for (int bar = 0; bar < kBars; ++bar) {
    // The highest chord note is 51 + 10 + 19 = 80 and the highest melody note 51 + 24 + 10 + 12 =
    // 97, within MIDI's 127.
    uint8_t base = static_cast<uint8_t>(root + kScale[rng.next(7)]);
    for (uint8_t offset : {0, 12, 15, 19}) {
      evs.push_back({bar * kBar, 0x90, static_cast<uint8_t>(base + offset), 80});
      // Released 10 ticks before the bar line, so a chord repeated in the next bar is struck
      // afresh.
      evs.push_back({(bar + 1) * kBar - 10, 0x80, static_cast<uint8_t>(base + offset), 0});
    }
    for (int e = 0; e < 8; ++e) {
      uint8_t n = static_cast<uint8_t>(root + 24 + kScale[rng.next(7)] + 12 * rng.next(2));
      evs.push_back({bar * kBar + e * kEighth, 0x90, n, static_cast<uint8_t>(70 + rng.next(40))});
      evs.push_back({bar * kBar + (e + 1) * kEighth - 20, 0x80, n, 0});
    }
  }
  // A chord's release is pushed before the melody that precedes it, hence the sort; being stable,
  // it keeps chord before melody on a shared tick.
  std::stable_sort(evs.begin(), evs.end(), [](const Ev& x, const Ev& y) { return x.tick < y.tick; });
  SmfTrackWriter t;
  t.tempo(0, 500000);
  for (const Ev& e : evs) t.channel(e.tick, e.status, e.a, e.b);
  t.end(kBars * kBar);
  return smf_file(0, kPpq, {t});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: batch_songs FOLDER [COUNT]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 32;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/song%02d.mid", i);
    const std::string path = argv[1] + std::string(name);
    std::vector<uint8_t> bytes = song(static_cast<uint32_t>(i));
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail only when flushed there.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "batch_songs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
