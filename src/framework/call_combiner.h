// Host calls that change the patch, combined: a caller leaves its request in the queue, and
// whichever caller finds no one making requests takes everything waiting and makes it
// under one hold of the control lock, so one change propagation and one hand-over serve
// every request of the batch (core_defer_begin/_end). Requests are made in the order they
// came, and each caller returns once its own request is made, as if it had made it itself.
//
// A caller that is made to wait therefore waits for at most the batch being made and its
// own, whatever the number of threads calling, and no lock passes from thread to thread
// per request: a batch needs only its maker to run. The maker goes on with what came in
// meanwhile for a few batches, so waiting callers seldom need to be woken to make their own.
#pragma once

#include <condition_variable>
#include <mutex>

// R has `bool done` and `R* next`.
template <class R>
class CallCombiner {
 public:
  // run(first) makes the list of requests from first, in order.
  template <class Run>
  void make(R& mine, Run run) {
    std::unique_lock<std::mutex> hold(m_);
    mine.done = false;
    mine.next = nullptr;
    append(&mine);
    while (!mine.done) {
      if (busy_) {
        made_.wait(hold);
        continue;
      }
      busy_ = true;
      for (int batch = 0; batch < kBatches && first_ != nullptr; ++batch) {
        R* list = first_;
        first_ = last_ = nullptr;
        hold.unlock();
        run(list);
        hold.lock();
        for (R* r = list; r != nullptr;) {
          R* next = r->next;  // read before `done`: a made request's owner may return at once
          r->done = true;
          r = next;
        }
        wake(hold);
      }
      busy_ = false;
      wake(hold);
    }
  }

 private:
  // The queue holds only requests whose callers wait in make(): each leaves it, taken into
  // a batch, before its caller returns. Kept out of line, since the compiler cannot see
  // that and would warn of a caller's record stored beyond its life.
  [[gnu::noinline]] void append(R* r) {
    if (last_ != nullptr)
      last_->next = r;
    else
      first_ = r;
    last_ = r;
  }

  // Wakes the waiting callers with the mutex given up: a caller woken while the maker still
  // held it would only go to sleep again on the mutex, and on a busy machine could take the
  // maker's processor while the maker holds it, keeping every caller waiting.
  void wake(std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    made_.notify_all();
    hold.lock();
  }

  static constexpr int kBatches = 3;
  std::mutex m_;
  std::condition_variable made_;
  R* first_ = nullptr;
  R* last_ = nullptr;
  bool busy_ = false;
};
