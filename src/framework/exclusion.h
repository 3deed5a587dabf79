// The exclusion between engine calls on the audio thread and patch changes on the control
// threads (host parameter, program and state calls, the editor).
//
// The audio side raises `rendering`, then looks at `editing`; the control side raises
// `editing`, then looks at `rendering`. Both flags are sequentially consistent atomics, so
// at most one side can see the other's flag down after raising its own: they are never
// inside at once. The audio side never blocks on a lock: it only spins with yields while a
// patch change is in progress, which the design bounds to one short edit. Control threads
// serialise among themselves with a mutex that the audio side never touches.
#pragma once

#include <atomic>
#include <mutex>

struct Exclusion {
  std::atomic<bool> rendering{false};
  std::atomic<bool> editing{false};
  std::mutex control;  // taken by control threads only
};

// Audio side: wait while a patch change is in progress, then hold `rendering`.
void enter_render(Exclusion& ex);
void leave_render(Exclusion& ex);

// Control side: hold `editing` and wait until the audio side has left its engine call.
void enter_edit(Exclusion& ex);
void leave_edit(Exclusion& ex);

// Holds the control side of the exclusion for one scope.
class EditScope {
 public:
  explicit EditScope(Exclusion& ex) : ex_(ex) { enter_edit(ex_); }
  ~EditScope() { leave_edit(ex_); }
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;

 private:
  Exclusion& ex_;
};
