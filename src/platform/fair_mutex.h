// A mutex that serves its waiters in the order they came (a ticket lock): a thread that
// calls again and again can never keep another waiting, as an ordinary mutex lets it do.
//
// The lock itself is two counters, so try_lock and unlock never wait: an audio thread may
// take it with try_lock when it is free, make its change and give it back without ever
// being held up by a control thread. Only lock() (control threads only) waits: first by
// watching the counter for a short while, since most holds are far shorter than the time a
// sleeping thread takes to be woken and run again on a busy machine (and while the next
// ticket's thread is not running no one can take the lock); then asleep, on a condition of
// its own. unlock() wakes sleepers only when a ticket is out, and takes the sleepers' mutex
// only if it is free at that instant; a sleeper that looked at the counter just before and
// missed that wake looks again within a millisecond.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
 public:
  void lock() {
    const uint32_t ticket = next_.fetch_add(1);
    if (serving_.load() == ticket) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kWatchUs);
    do {
      for (int i = 0; i < 64; ++i)
        if (serving_.load(std::memory_order_acquire) == ticket) return;
    } while (std::chrono::steady_clock::now() < until);
    std::unique_lock<std::mutex> hold(sleep_);
    while (serving_.load() != ticket) turn_.wait_for(hold, std::chrono::milliseconds(1));
  }
  // Takes the lock only when no one holds it or waits for it: for an audio thread that
  // makes a change itself and would rather make it later than wait.
  bool try_lock() {
    uint32_t s = serving_.load();
    // next_ equal to serving_ means no ticket is out; serving_ cannot move while that holds.
    return next_.compare_exchange_strong(s, s + 1);
  }
  void unlock() {
    const uint32_t s = serving_.fetch_add(1) + 1;
    // A ticket taken after this look sees its turn at once; only earlier ones can sleep.
    if (next_.load() == s) return;
    // Taking the sleepers' mutex, when free, closes the gap between a sleeper's look and
    // its sleep, so the wake below cannot pass it by.
    if (sleep_.try_lock()) sleep_.unlock();
    turn_.notify_all();
  }

 private:
  // About the longest hold of a parameter or program change on an idle machine.
  static constexpr int kWatchUs = 200;
  std::atomic<uint32_t> next_{0};
  std::atomic<uint32_t> serving_{0};
  std::mutex sleep_;
  std::condition_variable turn_;
};
