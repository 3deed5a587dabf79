// Host control calls on other threads while the audio thread plays, through the real module.
// Under ThreadSanitizer this shows the module's patch changes and rendering never race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

constexpr int kBlocks = 3000;

TEST(ModuleStress, ControlThreadsAgainstTheAudioThread) {
  HostedPlugin h;
  ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error;
  hosted_set_rate(h, 44100.0f);
  hosted_set_block_size(h, 256);
  hosted_resume(h);
  const std::vector<unsigned char> program = hosted_get_chunk(h, true);
  ASSERT_EQ(program.size(), 312u);

  std::atomic<bool> done{false};
  std::atomic<int64_t> calls{0};
  auto control = [&](int which) {
    for (int i = 0; !done.load(); ++i) {
      if (which == 0) hosted_set_param(h, i % 42, static_cast<float>(i % 97) / 96.0f);
      if (which == 1) hosted_dispatch(h, effSetProgram, 0, 1 + i % 32);
      if (which == 2) hosted_set_chunk(h, program.data(), program.size(), true);
      if (which == 3) hosted_get_param(h, i % 42);
      calls.fetch_add(1);
    }
  };
  std::thread threads[4] = {std::thread(control, 0), std::thread(control, 1), std::thread(control, 2),
                            std::thread(control, 3)};

  // The audio thread's own event list, apart from the one HostedPlugin keeps.
  std::vector<VstMidiEvent> midi(2);
  for (VstMidiEvent& m : midi) {
    m.type = kVstMidiType;
    m.byteSize = sizeof m;
  }
  std::vector<unsigned char> list_bytes(offsetof(VstEvents, events) + 2 * sizeof(VstEvent*));
  auto* list = reinterpret_cast<VstEvents*>(list_bytes.data());
  list->numEvents = 2;
  list->events[0] = reinterpret_cast<VstEvent*>(&midi[0]);
  list->events[1] = reinterpret_cast<VstEvent*>(&midi[1]);

  std::vector<float> left(256), right(256);
  float* out[2] = {left.data(), right.data()};
  bool finite = true;
  for (int b = 0; b < kBlocks; ++b) {
    const char note = static_cast<char>(48 + b % 24);
    midi[0].deltaFrames = 10;
    midi[0].midiData[0] = static_cast<char>(0x90);
    midi[0].midiData[1] = note;
    midi[0].midiData[2] = 100;
    midi[1].deltaFrames = 200;
    midi[1].midiData[0] = static_cast<char>(b % 3 ? 0x80 : 0xB0);
    midi[1].midiData[1] = b % 3 ? note : 1;
    midi[1].midiData[2] = 64;
    h.effect->dispatcher(h.effect, effProcessEvents, 0, 0, list, 0.0f);
    h.effect->processReplacing(h.effect, nullptr, out, 256);
    for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
  }
  done.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(finite);
  std::printf("module stress: %d blocks of 256 frames against %lld control calls\n", kBlocks,
              static_cast<long long>(calls.load()));
  hosted_close(h);
}

}  // namespace
