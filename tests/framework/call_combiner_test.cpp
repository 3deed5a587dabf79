// Several threads handing their requests to one combiner, as host threads storming patch
// changes do: every request is made exactly once, after the requests its caller made before
// it, by one maker at a time, and its caller returns only once it has been made (a caller
// left asleep after its request was made, or a maker that stopped while requests waited,
// would hang the test).
#include "framework/call_combiner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Request {
  int thread;
  int seq;
  bool made;
  bool done;
  Request* next;
};

TEST(CallCombiner, EveryRequestIsMadeOnceInItsCallersOrderBeforeItsCallerReturns) {
  constexpr int kThreads = 4;
  constexpr int kEach = 3000;
  CallCombiner<Request> combiner;
  // Touched only inside batches: the combiner keeps them to one at a time.
  std::vector<int> last(kThreads, -1);
  int made = 0;
  int out_of_order = 0;
  std::atomic<int> makers{0};
  std::atomic<int> overlapping{0};
  std::atomic<int> returned_unmade{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) {
        Request r{t, i, false, false, nullptr};
        combiner.make(r, [&](Request* first) {
          if (makers.fetch_add(1) != 0) overlapping.fetch_add(1);
          for (Request* q = first; q != nullptr; q = q->next) {
            if (q->seq != last[q->thread] + 1) ++out_of_order;
            last[q->thread] = q->seq;
            q->made = true;
            ++made;
          }
          makers.fetch_sub(1);
        });
        if (!r.made) returned_unmade.fetch_add(1);
      }
    });
  go.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made, kThreads * kEach);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_EQ(overlapping.load(), 0);
  EXPECT_EQ(returned_unmade.load(), 0);
}

}  // namespace
