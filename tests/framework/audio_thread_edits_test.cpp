// Parameter and program changes the host makes on its audio thread (the thread that calls
// processReplacing) while a control thread holds the control lock: the audio thread never
// waits, reads its own change back at once, and the changes are made in the order it made
// them, by the next holder of the lock or by its own next block. State and display
// requests made there never wait either: refused while the lock is taken, served when free.
#include <atomic>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace {

class AudioThreadEdits : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    resume();
    render(64);  // this thread is now the audio thread
  }
  void TearDown() override {
    if (holder.joinable()) release();
    PluginTest::TearDown();
  }
  // Another thread takes the control lock and keeps it until release().
  void hold_lock() {
    holder = std::thread([this] {
      plugin->exclusion.control.lock();
      held.store(true);
      while (!let_go.load()) std::this_thread::yield();
      plugin->exclusion.control.unlock();
    });
    while (!held.load()) std::this_thread::yield();
  }
  void release() {
    let_go.store(true);
    holder.join();
  }
  float get(VstInt32 index) { return effect->getParameter(effect, index); }

  std::thread holder;
  std::atomic<bool> held{false}, let_go{false};
};

TEST_F(AudioThreadEdits, NeverWaitAndLandInOrderAtTheNextFreeBlock) {
  effect->setParameter(effect, 4, 0.5f);  // the lock is free: made at once, as always
  EXPECT_EQ(engine().set_param_calls, 1);
  const float before = get(9);
  const int32_t program = engine().current;
  const uint8_t gain = engine().bank[program].gain;

  hold_lock();
  // Each call returns although the lock stays taken (a wait would never end here).
  effect->setParameter(effect, 5, 0.25f);
  dispatch(effSetProgram, 0, 2);
  effect->setParameter(effect, 6, 0.75f);
  EXPECT_EQ(get(6), 0.75f);  // the audio thread's own change, not made yet
  EXPECT_EQ(get(9), before);  // the value last reported
  EXPECT_EQ(engine().set_param_calls, 1);
  render(64);  // the lock is still taken: the block plays on without them
  EXPECT_EQ(engine().set_param_calls, 1);

  release();
  render(64);
  EXPECT_EQ(engine().set_param_calls, 3);
  EXPECT_EQ(engine().params[5], 0.25f);
  EXPECT_EQ(engine().params[6], 0.75f);
  // In order: parameter 5 went to the program before the change, parameter 6 to program 2.
  EXPECT_EQ(engine().bank[program].gain, 25) << int{gain};
  EXPECT_EQ(engine().current, 2);
  EXPECT_EQ(engine().bank[2].gain, 75);
}

TEST_F(AudioThreadEdits, AControlCallMakesThemBeforeItReads) {
  hold_lock();
  effect->setParameter(effect, 7, 0.5f);
  release();
  float seen = -1.0f;
  std::thread reader([&] { seen = get(7); });
  reader.join();
  EXPECT_EQ(seen, 0.5f);
  EXPECT_EQ(engine().set_param_calls, 1);
}

TEST_F(AudioThreadEdits, StateAndDisplayAreRefusedWhileTheLockIsTakenAndServedWhenFree) {
  char text[256] = "stale";
  void* data = nullptr;
  const VstIntPtr size = dispatch(effGetChunk, 1, 0, &data);
  ASSERT_GT(size, 0);
  const std::vector<unsigned char> state(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  const int32_t loads = engine().state_loaded_calls;

  hold_lock();
  dispatch(effGetParamDisplay, 2, 0, text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 0);
  EXPECT_EQ(dispatch(effSetChunk, 1, static_cast<VstIntPtr>(state.size()), const_cast<unsigned char*>(state.data())), 0);
  EXPECT_EQ(engine().state_loaded_calls, loads);
  release();

  dispatch(effGetParamDisplay, 2, 0, text);
  EXPECT_NE(text[0], 0);
  EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), size);
  EXPECT_EQ(dispatch(effSetChunk, 1, static_cast<VstIntPtr>(state.size()), const_cast<unsigned char*>(state.data())),
            static_cast<VstIntPtr>(state.size()));
  EXPECT_EQ(engine().state_loaded_calls, loads + 1);
}

}  // namespace
