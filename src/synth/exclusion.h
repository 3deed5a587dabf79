// How the audio thread and the control side share one synth instance.
//
// Patch changes never keep the audio side out: the control side edits its own engine and
// hands the derived state over (synth/handover.h), so the audio side never waits for, spins
// on or goes silent because of a patch change. Only a preparation for a new rate or block
// size replaces what the audio side plays in place: it raises `editing` and waits until the
// audio side has left its engine call; the audio side raises `rendering`, then looks at
// `editing`, and while a preparation runs it writes silence (and yields before an event).
// Both flags are sequentially consistent atomics, so the two are never inside at once (a
// Dekker-style flag handshake).
//
// `control` is the control side's one lock: whoever holds it makes changes on the control
// engine (a control thread, the control side's own thread, the editor). The audio side never
// touches it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/address_wait.h"

struct Exclusion {
  std::atomic<bool> rendering{false};
  std::atomic<bool> editing{false};
  std::mutex control;  // taken by control threads only
  // Every release of `control` counts here, and wakes the callers that sleep on the count
  // (`sleepers` of them) until their change is made or the lock is free.
  std::atomic<uint32_t> releases{0};
  std::atomic<uint32_t> sleepers{0};
};

// Gives `control` up and wakes whoever sleeps until it is released; the wake never sleeps.
inline void control_unlock(Exclusion& ex) {
  ex.control.unlock();
  ex.releases.fetch_add(1);
  if (ex.sleepers.load() != 0) address_wake_all(ex.releases);
}

// Audio side: wait while a preparation is in progress, then hold `rendering`.
void enter_render(Exclusion& ex);
void leave_render(Exclusion& ex);
// The same without waiting: false, and nothing held, while a preparation runs. For audio
// thread work outside an engine call that a preparation must not overlap.
bool try_enter_render(Exclusion& ex);

// Control side of a preparation, `control` held: raise `editing` and wait until the audio
// side has left its engine call.
void enter_prepare(Exclusion& ex);
void leave_prepare(Exclusion& ex);

// Holds the control side's lock for one scope.
class ControlScope {
 public:
  explicit ControlScope(Exclusion& ex) : ex_(ex) { ex_.control.lock(); }
  ~ControlScope() { control_unlock(ex_); }
  ControlScope(const ControlScope&) = delete;
  ControlScope& operator=(const ControlScope&) = delete;

 private:
  Exclusion& ex_;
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
