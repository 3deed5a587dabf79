// A mutex that serves its waiters in the order they came (a ticket lock): a thread that
// calls again and again can never keep another waiting, as an ordinary mutex lets it do.
// For control threads only; nothing on an audio path may wait on it (try_lock never waits).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
 public:
  void lock() {
    std::unique_lock<std::mutex> hold(m_);
    const uint64_t ticket = next_++;
    turn_.wait(hold, [&] { return serving_ == ticket; });
  }
  // Takes the lock only when no one holds it or waits for it, without waiting for anything:
  // for an audio thread that makes a change itself and would rather make it later.
  bool try_lock() {
    std::unique_lock<std::mutex> hold(m_, std::try_to_lock);
    if (!hold.owns_lock() || next_ != serving_) return false;
    ++next_;
    return true;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> hold(m_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};
