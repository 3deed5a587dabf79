// Host control calls against the audio thread: patch changes run while the audio side
// renders (no piece is silenced for them), and no engine call overlaps a preparation. Run
// under ThreadSanitizer this also shows the exclusion is free of data races.
#include <atomic>
#include <cstdio>
#include <thread>

#include "plugin_fixture.h"

namespace {

constexpr int kBlocks = 100000;

TEST(ExclusionStress, PreparationsNeverOverlapEngineCallsAndEditsSilenceNothing) {
  zinVst plugin(fixture_host, editor_make);
  AEffect* effect = plugin.getAeffect();
  TestEngine& engine = test_engine_of(*synth_editor_model(plugin.synth));
  engine.record = false;
  engine.prepares.reserve(4);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

  Patch chunk = engine.bank[0];
  std::atomic<bool> done{false};
  std::atomic<int64_t> control_calls{0};

  auto control = [&](int which) {
    int i = 0;
    while (!done.load()) {
      switch (which) {
        case 0:
          effect->setParameter(effect, i % 42, static_cast<float>(i % 100) / 100.0f);
          break;
        case 1:
          effect->dispatcher(effect, effSetProgram, 0, i % 33, nullptr, 0.0f);
          break;
        case 2:
          effect->dispatcher(effect, effSetChunk, 1, sizeof chunk, &chunk, 0.0f);
          break;
        case 3:
          if (i % 64 == 0) effect->dispatcher(effect, effSetBlockSize, 0, 64 + (i / 64) % 2, nullptr, 0.0f);
          break;
        default:
          effect->getParameter(effect, i % 42);
          break;
      }
      ++i;
      control_calls.fetch_add(1);
    }
  };
  std::thread threads[5] = {std::thread(control, 0), std::thread(control, 1), std::thread(control, 2),
                            std::thread(control, 3), std::thread(control, 4)};

  EventList notes;
  notes.add(5, 0x90, 60, 100);
  notes.add(20, 0xB0, 1, 64);
  notes.add(40, 0x80, 60, 0);
  notes.add(63, 0xB0, 123, 0);
  Block block(64);
  int64_t silent = 0;
  for (int b = 0; b < kBlocks; ++b) {
    effect->dispatcher(effect, effProcessEvents, 0, 0, notes.list(), 0.0f);
    effect->processReplacing(effect, nullptr, block.out, 64);
    for (int i = 0; i < 64; ++i) silent += block.left[i] == 0.0f;
  }
  done.store(true);
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(engine.overlaps.load(), 0);
  EXPECT_GT(control_calls.load(), 0);
  // Only the pieces that met a preparation are silent.
  EXPECT_LT(silent, int64_t{kBlocks} * 64 / 10);
  std::printf("stress: %d blocks of 64 frames against %lld control calls\n", kBlocks,
              static_cast<long long>(control_calls.load()));
}

}  // namespace
