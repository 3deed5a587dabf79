// Wave sets a change needs are built with the control lock free, by whichever thread makes
// the change: a control thread before its change and again, a bounded number of times, when
// other changes made its sets stale; the audio thread into its own room. The change is made
// in every case, and the lock is never held while a set is built.
#include <thread>

#include "plugin_fixture.h"

namespace {

class WaveBuilds : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    test_engine_plans = true;
    test_engine_exclusion = &plugin->exclusion;
    test_engine_builds = 0;
    test_engine_locked_builds = 0;
    resume();
  }
  void TearDown() override {
    test_engine_plans = false;
    test_engine_stale_checks = 0;
    test_engine_exclusion = nullptr;
    PluginTest::TearDown();
  }
};

TEST_F(WaveBuilds, AreMadeWithTheLockFreeAndStaleOnesAreRetriedABoundedNumberOfTimes) {
  struct Case {
    bool audio_thread;  // the change is made on the thread that renders
    int stale_checks;   // checks that find the sets built stale
    int builds;         // at least this many builds (-1: fewer than stale_checks)
  };
  const Case cases[] = {{false, 0, 1}, {false, 1000, -1}, {true, 0, 1}, {true, 1000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.audio_thread << " " << c.stale_checks);
    test_engine_builds = 0;
    test_engine_locked_builds = 0;
    const int32_t made = engine().set_param_calls;
    const auto change = [&] {
      test_engine_stale_checks = c.stale_checks;
      effect->setParameter(effect, 3, 0.5f);
    };
    if (c.audio_thread) {
      render(64);
      change();
    } else {
      std::thread(change).join();
    }
    EXPECT_EQ(engine().set_param_calls, made + 1);  // made at once, the lock being free
    EXPECT_EQ(test_engine_locked_builds.load(), 0);
    if (c.builds > 0)
      EXPECT_EQ(test_engine_builds.load(), c.builds);
    else
      EXPECT_GT(test_engine_stale_checks, 0);  // gave up checking long before
  }
}

}  // namespace
