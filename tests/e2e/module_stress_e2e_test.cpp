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
      if (which == 3) {
        // What a host's editor and program list read while the others change the bank.
        hosted_get_param(h, i % 42);
        char name[kVstMaxProgNameLen + 1];
        hosted_dispatch(h, effGetProgramNameIndexed, 1 + i % 32, 0, name);
        hosted_dispatch(h, effGetProgramName, 0, 0, name);
        hosted_dispatch(h, effGetProgram);
      }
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

// Edits a host makes while a chord is held (parameters written back unchanged, the current
// program selected again, the current program's state loaded again) change nothing that
// sounds, so no block may fall silent because of them: the audio side never stops for a
// patch change.
TEST(ModuleStress, EditsNeverSilenceTheAudio) {
  HostedPlugin h;
  ASSERT_TRUE(hosted_open(h, HALVERN_MODULE_PATH)) << h.error;
  hosted_set_rate(h, 48000.0f);
  hosted_set_block_size(h, 64);
  hosted_dispatch(h, effSetProgram, 0, 3);
  hosted_resume(h);
  const HostMidi chord[3] = {{0, {0x90, 48, 100}}, {0, {0x90, 55, 100}}, {0, {0x90, 60, 100}}};
  hosted_send_midi(h, chord, 3);
  std::vector<float> left(64), right(64);
  float* out[2] = {left.data(), right.data()};
  for (int b = 0; b < 200; ++b) hosted_process(h, nullptr, out, 64);  // past the attack
  const std::vector<unsigned char> program = hosted_get_chunk(h, true);
  std::vector<float> values(42);
  for (int i = 0; i < 42; ++i) values[i] = hosted_get_param(h, i);

  std::atomic<bool> done{false};
  std::atomic<int64_t> calls{0};
  auto control = [&](int which) {
    for (int i = 0; !done.load(); ++i) {
      if (which == 0) h.effect->setParameter(h.effect, i % 42, values[i % 42]);
      if (which == 1) h.effect->dispatcher(h.effect, effSetProgram, 0, 3, nullptr, 0.0f);
      if (which == 2)
        h.effect->dispatcher(h.effect, effSetChunk, 1, static_cast<VstIntPtr>(program.size()),
                             const_cast<unsigned char*>(program.data()), 0.0f);
      calls.fetch_add(1);
    }
  };
  std::thread threads[3] = {std::thread(control, 0), std::thread(control, 1), std::thread(control, 2)};
  int silent = 0;
  int blocks = 0;
  // At least 2000 blocks and 300 edits, however fast either side runs.
  for (; blocks < 2000 || (calls.load() < 300 && blocks < 2000000); ++blocks) {
    h.effect->processReplacing(h.effect, nullptr, out, 64);
    bool sound = false;
    for (int i = 0; i < 64; ++i) sound = sound || left[i] != 0.0f || right[i] != 0.0f;
    silent += sound ? 0 : 1;
  }
  done.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(silent, 0);
  EXPECT_GT(calls.load(), 0);
  std::printf("edits: %d blocks of 64 frames against %lld control calls, %d silent\n", blocks,
              static_cast<long long>(calls.load()), silent);
  hosted_close(h);
}

}  // namespace
