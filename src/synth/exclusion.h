// How the audio thread and the control threads (host parameter, program and state calls, the
// editor) share one synth instance.
//
// Patch changes never keep the audio side out: the control side edits its own copy of the
// engine and hands the derived state over (synth/handover.h), so the audio side never waits
// for, spins on or goes silent because of a patch change. Only a preparation for a new rate
// or block size replaces what the audio side plays in place: it raises `editing` and waits
// until the audio side has left its engine call; the audio side raises `rendering`, then
// looks at `editing`, and while a preparation runs it writes silence (and yields before an
// event). Both flags are sequentially consistent atomics, so the two are never inside at once.
//
// Control threads serialise among themselves with a fair lock that the audio side never
// touches: each waits only for the calls that came before it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/fair_mutex.h"

struct Exclusion {
  std::atomic<bool> rendering{false};
  std::atomic<bool> editing{false};
  FairMutex control;  // taken by control threads only
  // Patch changes made so far by any control thread (host calls, the editor, file loads);
  // written and read only with `control` held. The host's value cache is good only while
  // this stays what it was when the value was computed.
  uint32_t patch_changes = 0;
};

// Audio side: wait while a preparation is in progress, then hold `rendering`.
void enter_render(Exclusion& ex);
void leave_render(Exclusion& ex);
// The same without waiting: false, and nothing held, while a preparation runs. For audio
// thread work outside an engine call that a preparation must not overlap.
bool try_enter_render(Exclusion& ex);

// Control side of a preparation: hold `control` and `editing`, and wait until the audio side
// has left its engine call.
void enter_prepare(Exclusion& ex);
void leave_prepare(Exclusion& ex);

// Holds the control threads' lock for one scope: for a host request that reads the patch or
// writes the values the control side keeps (parameter values, the value cache). A patch
// change inside it uses PatchEditScope.
class ControlScope {
 public:
  explicit ControlScope(Exclusion& ex) : ex_(ex) { ex_.control.lock(); }
  ~ControlScope() { ex_.control.unlock(); }
  ControlScope(const ControlScope&) = delete;
  ControlScope& operator=(const ControlScope&) = delete;

 private:
  Exclusion& ex_;
};

// Counts one patch change made inside a ControlScope (stale cached values are recomputed).
class PatchEditScope {
 public:
  explicit PatchEditScope(Exclusion& ex) { ++ex.patch_changes; }
  PatchEditScope(const PatchEditScope&) = delete;
  PatchEditScope& operator=(const PatchEditScope&) = delete;
};

// A patch change by a control thread that does not hold the lock yet (the editor, file
// loads): the lock and the count for one scope.
class EditScope {
 public:
  explicit EditScope(Exclusion& ex) : control_(ex), edit_(ex) {}

 private:
  ControlScope control_;
  PatchEditScope edit_;
};

// A preparation for a new rate or block size: the audio side is kept out for one scope.
class PrepareScope {
 public:
  explicit PrepareScope(Exclusion& ex) : ex_(ex) { enter_prepare(ex_); }
  ~PrepareScope() { leave_prepare(ex_); }
  PrepareScope(const PrepareScope&) = delete;
  PrepareScope& operator=(const PrepareScope&) = delete;

 private:
  Exclusion& ex_;
};
