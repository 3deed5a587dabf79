// The exclusion between engine calls on the audio thread and patch changes on the control
// threads (host parameter, program and state calls, the editor).
//
// The audio side raises `rendering`, then looks at `editing`; the control side raises
// `editing`, then looks at `rendering`. Both flags are sequentially consistent atomics, so
// at most one side can see the other's flag down after raising its own: they are never
// inside at once. The audio side never blocks on a lock: it only spins with yields while a
// patch change is in progress, which is one short edit. Control threads
// serialise among themselves with a mutex that the audio side never touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct Exclusion {
  std::atomic<bool> rendering{false};
  std::atomic<bool> editing{false};
  std::mutex control;  // taken by control threads only
  // Patch changes made so far by any control thread (host calls, the editor, file loads);
  // written and read only with `control` held. The host's value cache is good only while
  // this stays what it was when the value was computed.
  uint32_t patch_changes = 0;
};

// Audio side: wait while a patch change is in progress, then hold `rendering`.
void enter_render(Exclusion& ex);
void leave_render(Exclusion& ex);

// Control side: hold `editing` and wait until the audio side has left its engine call.
void enter_edit(Exclusion& ex);
void leave_edit(Exclusion& ex);

// The same for a control thread that already holds `control` (see ControlScope).
void enter_patch_edit(Exclusion& ex);
void leave_patch_edit(Exclusion& ex);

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

// Holds only the control threads' mutex: for a host request that reads the patch or writes
// the values the control side keeps (parameter values, the value cache) while the audio side
// goes on rendering. A patch change inside it uses PatchEditScope.
class ControlScope {
 public:
  explicit ControlScope(Exclusion& ex) : ex_(ex) { ex_.control.lock(); }
  ~ControlScope() { ex_.control.unlock(); }
  ControlScope(const ControlScope&) = delete;
  ControlScope& operator=(const ControlScope&) = delete;

 private:
  Exclusion& ex_;
};

// Holds `editing` for one scope inside a ControlScope.
class PatchEditScope {
 public:
  explicit PatchEditScope(Exclusion& ex) : ex_(ex) { enter_patch_edit(ex_); }
  ~PatchEditScope() { leave_patch_edit(ex_); }
  PatchEditScope(const PatchEditScope&) = delete;
  PatchEditScope& operator=(const PatchEditScope&) = delete;

 private:
  Exclusion& ex_;
};
