// MIDI controllers 20 … 26 edit the current patch on the audio thread while the host polls
// the parameters they move, and changes programs, on its own threads, through the real
// module. Polling keeps the audio side running, so under ThreadSanitizer this shows those
// patch fields are shared without a race; in every build it shows the controllers' edits
// reach the host's values and texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

constexpr int kBlocks = 3000;
constexpr int kFrames = 256;
// The parameter each of controllers 20 … 26 moves.
constexpr int kMovedParams[7] = {9, 10, 11, 16, 17, 19, 20};

struct AudioEvents {
  std::vector<VstMidiEvent> midi;
  std::vector<unsigned char> list_bytes;

  explicit AudioEvents(int count)
      : midi(count), list_bytes(offsetof(VstEvents, events) + count * sizeof(VstEvent*)) {
    list()->numEvents = count;
    // The list's array is declared with two entries and runs on past them in these bytes.
    auto* slots = reinterpret_cast<VstEvent**>(list_bytes.data() + offsetof(VstEvents, events));
    for (int i = 0; i < count; ++i) {
      midi[i].type = kVstMidiType;
      midi[i].byteSize = sizeof midi[i];
      slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
  }
  VstEvents* list() { return reinterpret_cast<VstEvents*>(list_bytes.data()); }
  void set(int i, int delta, int status, int data1, int data2) {
    midi[i].deltaFrames = delta;
    midi[i].midiData[0] = static_cast<char>(status);
    midi[i].midiData[1] = static_cast<char>(data1);
    midi[i].midiData[2] = static_cast<char>(data2);
  }
};

void play_block(HostedPlugin& h, AudioEvents& ev, float** out) {
  h.effect->dispatcher(h.effect, effProcessEvents, 0, 0, ev.list(), 0.0f);
  h.effect->processReplacing(h.effect, nullptr, out, kFrames);
}

TEST(ModuleStress, ControllerEditsAgainstHostPolling) {
  HostedPlugin h;
  ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error;
  hosted_set_rate(h, 44100.0f);
  hosted_set_block_size(h, kFrames);
  hosted_resume(h);

  std::atomic<bool> done{false};
  std::atomic<int64_t> polls{0};
  std::atomic<bool> in_range{true};
  auto poll = [&](int which) {
    for (int i = 0; !done.load(); ++i) {
      const int index = kMovedParams[(i + which) % 7];
      if (which == 2 && i % 4096 == 0) {
        hosted_dispatch(h, effSetProgram, 0, 1 + (i / 4096) % 32);
        continue;
      }
      // A host saving its song meanwhile copies the state the controllers are editing.
      if (which == 1 && i % 1024 == 0) {
        if (hosted_get_chunk(h, i % 2048 == 0).empty()) in_range.store(false);
        continue;
      }
      const float v = hosted_get_param(h, index);
      if (!(v >= 0.0f && v <= 1.0f)) in_range.store(false);
      if (hosted_param_display(h, index).empty()) in_range.store(false);
      polls.fetch_add(1);
    }
  };
  std::thread threads[3] = {std::thread(poll, 0), std::thread(poll, 1), std::thread(poll, 2)};

  AudioEvents ev(3);
  std::vector<float> left(kFrames), right(kFrames);
  float* out[2] = {left.data(), right.data()};
  bool finite = true;
  for (int b = 0; b < kBlocks; ++b) {
    const int note = 48 + b % 24;
    ev.set(0, 5, 0x90, note, 100);
    // Each controller in turn, with a value that sweeps the whole range.
    ev.set(1, 100, 0xB0, 20 + b % 7, (b * 37) % 128);
    ev.set(2, 200, 0x80, (note + 12 * (b % 2)) % 128, 64);
    play_block(h, ev, out);
    for (int i = 0; i < kFrames; ++i) finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
  }
  done.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(finite);
  EXPECT_TRUE(in_range.load());

  // With the host quiet, the last word of each controller is what the host reads back.
  AudioEvents top(7);
  for (int k = 0; k < 7; ++k) top.set(k, k, 0xB0, 20 + k, 127);
  play_block(h, top, out);
  EXPECT_EQ(hosted_param_display(h, 9), "M100");
  EXPECT_EQ(hosted_param_display(h, 10), "100.0");
  EXPECT_EQ(hosted_param_display(h, 16), "20.00");
  EXPECT_EQ(hosted_param_display(h, 20), "+100");
  for (int index : kMovedParams) EXPECT_FLOAT_EQ(hosted_get_param(h, index), 1.0f) << "parameter " << index;

  std::printf("controller stress: %d blocks of %d frames against %lld parameter polls\n", kBlocks, kFrames,
              static_cast<long long>(polls.load()));
  hosted_close(h);
}

}  // namespace
