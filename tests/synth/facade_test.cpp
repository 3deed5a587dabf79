// The synth facade over the real synth: reads never wait for the control side, offline
// blocks take every change at their start (renders repeat bit for bit), and a real-time
// block's changes reach the control thread and land without the audio thread making them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "facade/synth.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

struct Stereo {
  std::vector<float> left, right;
};

// A note, then parameter changes made between blocks on the rendering thread.
Stereo render(bool realtime_changes) {
  Synth* s = synth_create(kRate, kBlock);
  EXPECT_NE(s, nullptr);
  Stereo out{std::vector<float>(kBlock * 200), std::vector<float>(kBlock * 200)};
  SynthEvent note{0, SynthEvent::Kind::midi, {0x90, 60, 100}, 0, 0.0f};
  for (int b = 0; b < 200; ++b) {
    if (b % 20 == 5) synth_set_param(s, b % 40 == 5 ? 0 : 22, static_cast<float>(b % 9) / 10.0f);
    if (b == 100) synth_select_program(s, 14);
    float* outs[2] = {out.left.data() + b * kBlock, out.right.data() + b * kBlock};
    synth_process(s, SynthBlock{outs, kBlock, &note, b == 0 ? 1 : 0, realtime_changes});
  }
  synth_destroy(s);
  return out;
}

TEST(Facade, OfflineRendersRepeatBitForBit) {
  const Stereo a = render(false);
  const Stereo b = render(false);
  EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)), 0);
  float peak = 0.0f;
  for (float v : a.left) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.01f);
}

// Every read the audio thread may make, on another thread, while this one holds the control
// side: each returns with the values published before the hold.
TEST(Facade, ReadsOnTheAudioThreadNeverWaitForABusyControlSide) {
  Synth* s = synth_create(kRate, kBlock);
  ASSERT_NE(s, nullptr);
  synth_set_param(s, 22, 0.25f);
  synth_select_program(s, 3);
  const float value = synth_param(s, 22);
  char text[32], name[32];
  synth_param_text(s, 22, text, sizeof text);
  synth_program_name(s, 3, name, sizeof name);
  std::vector<unsigned char> bank(synth_state_size(s, SynthState::bank));
  ASSERT_EQ(synth_state(s, SynthState::bank, bank.data(), bank.size()), bank.size());

  synth_editor_hold(s);  // the control side is busy
  auto reads = std::async(std::launch::async, [&] {
    char t[32], n[32];
    std::vector<unsigned char> b(bank.size());
    synth_param_text(s, 22, t, sizeof t);
    synth_program_name(s, 3, n, sizeof n);
    const bool same = synth_param(s, 22) == value && std::strcmp(t, text) == 0 && std::strcmp(n, name) == 0 &&
                      synth_current_program(s) == 3 && synth_state(s, SynthState::bank, b.data(), b.size()) == b.size() &&
                      b == bank;
    return same;
  });
  const bool returned = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  synth_editor_release(s, false);
  ASSERT_TRUE(returned) << "a read waited for the control side";
  EXPECT_TRUE(reads.get());
  synth_destroy(s);
}

// In a real-time block the audio thread hands its changes on: while the control side is
// held they cannot land, and the call returns anyway; once it is free they land, in order.
TEST(Facade, RealTimeChangesGoToTheControlThreadAndLand) {
  Synth* s = synth_create(kRate, kBlock);
  ASSERT_NE(s, nullptr);
  std::vector<float> l(kBlock), r(kBlock);
  float* outs[2] = {l.data(), r.data()};
  const float before = synth_param(s, 22);
  std::thread audio([&] { synth_process(s, SynthBlock{outs, kBlock, nullptr, 0, true}); });
  audio.join();
  synth_editor_hold(s);
  std::thread changes([&] {
    synth_process(s, SynthBlock{outs, kBlock, nullptr, 0, true});  // this thread renders now
    synth_set_param(s, 22, 0.1f);
    synth_set_param(s, 22, 0.9f);  // the last value wins
    synth_select_program(s, 7);
    synth_set_param(s, 37, 0.5f);
  });
  const bool returned = [&] {
    for (int i = 0; i < 200; ++i) {
      if (synth_current_program(s) == 7) return false;  // landed through a held lock: wrong
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }();
  changes.join();  // returns although the control side is held
  EXPECT_TRUE(returned);
  EXPECT_EQ(synth_param(s, 22), before);
  synth_editor_release(s, false);
  // The same changes made offline, one by one.
  Synth* offline = synth_create(kRate, kBlock);
  ASSERT_NE(offline, nullptr);
  synth_set_param(offline, 22, 0.9f);
  synth_select_program(offline, 7);
  synth_set_param(offline, 37, 0.5f);
  const auto same = [&] {
    for (int32_t i = 0; i < 42; ++i)
      if (synth_param(s, i) != synth_param(offline, i)) return false;
    return synth_current_program(s) == 7;
  };
  bool landed = false;
  for (int i = 0; i < 10000 && !landed; ++i) {
    landed = same();
    if (!landed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(landed);
  synth_destroy(offline);
  synth_destroy(s);
}

TEST(Facade, DamagedOrShortStateIsRefusedWhole) {
  Synth* s = synth_create(kRate, kBlock);
  ASSERT_NE(s, nullptr);
  std::vector<unsigned char> bank(synth_state_size(s, SynthState::bank));
  synth_state(s, SynthState::bank, bank.data(), bank.size());
  std::vector<unsigned char> damaged = bank;
  damaged[0] ^= 0x40;  // the record's version
  EXPECT_FALSE(synth_load_state(s, damaged.data(), damaged.size(), SynthState::bank));
  EXPECT_FALSE(synth_load_state(s, bank.data(), 311, SynthState::program));
  EXPECT_FALSE(synth_load_state(s, nullptr, 0, SynthState::bank));
  std::vector<unsigned char> after(bank.size());
  synth_state(s, SynthState::bank, after.data(), after.size());
  EXPECT_EQ(after, bank);
  EXPECT_TRUE(synth_load_state(s, bank.data(), bank.size(), SynthState::bank));
  synth_destroy(s);
}

}  // namespace
