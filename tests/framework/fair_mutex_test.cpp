// The control lock with waiters that go to sleep: holds longer than the lock's watching
// time put the waiters to sleep on the counter, every unlock must let the next one in, and
// the audio thread's try_lock takes the lock only when no one holds or waits for it. Under
// Wine the same test runs the Windows build's wait on an address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fair_mutex.h"

namespace {

TEST(FairMutex, HoldsNeverOverlapWhileWaitersSleep) {
  FairMutex m;
  constexpr int kThreads = 4;
  constexpr int kRounds = 60;
  int inside = 0;  // guarded by m
  int64_t total = 0;
  std::atomic<int> overlaps{0}, tries_won_while_busy{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        m.lock();
        if (++inside != 1) overlaps.fetch_add(1);
        ++total;
        // Longer than the watching time, so the others fall asleep.
        std::this_thread::sleep_for(std::chrono::microseconds(400));
        --inside;
        m.unlock();
      }
    });
  // The audio thread's side: a try either finds the lock free and holds it alone, or fails.
  std::thread audio([&] {
    while (!done.load()) {
      if (m.try_lock()) {
        if (++inside != 1) tries_won_while_busy.fetch_add(1);
        --inside;
        m.unlock();
      }
      std::this_thread::yield();
    }
  });
  for (std::thread& t : threads) t.join();
  done.store(true);
  audio.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(tries_won_while_busy.load(), 0);
  EXPECT_EQ(total, int64_t{kThreads} * kRounds);
}

}  // namespace
