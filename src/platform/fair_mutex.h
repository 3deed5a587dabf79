// A mutex that serves its waiters in the order they came (a ticket lock): a thread that
// calls again and again can never keep another waiting, as an ordinary mutex lets it do.
//
// The lock itself is two counters, so try_lock and unlock never wait: an audio thread may
// take it with try_lock when it is free, make its change and give it back without ever
// being held up by a control thread. Only lock() (control threads only) waits: first by
// watching the counter for a short while, since most holds are far shorter than the time a
// sleeping thread takes to be woken and run again on a busy machine (and while the next
// ticket's thread is not running no one can take the lock); then asleep on the counter
// itself (platform/address_wait.h), which the system checks as it puts the thread to sleep,
// so no wake can pass a sleeper by. unlock() wakes sleepers only when a ticket is out, and
// its wake never sleeps: the audio thread gives the lock back without waiting even while
// control threads sleep on it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/address_wait.h"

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
    // A bounded sleep: a sleeper looks again at least every millisecond whatever the system's
    // wake does.
    for (uint32_t s = serving_.load(); s != ticket; s = serving_.load()) address_wait(serving_, s, 1);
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
    address_wake_all(serving_);
  }

 private:
  // About the longest hold of a parameter or program change on an idle machine.
  static constexpr int kWatchUs = 200;
  std::atomic<uint32_t> next_{0};
  std::atomic<uint32_t> serving_{0};
};
