#include "synth/exclusion.h"

#include <thread>

void enter_render(Exclusion& ex) {
  for (;;) {
    while (ex.editing.load()) std::this_thread::yield();
    ex.rendering.store(true);
    // A preparation may have raised `editing` between our look and our raise: it is now
    // waiting for `rendering` to drop, so give way to it and try again.
    if (!ex.editing.load()) return;
    ex.rendering.store(false);
  }
}

void leave_render(Exclusion& ex) { ex.rendering.store(false); }

bool try_enter_render(Exclusion& ex) {
  if (ex.editing.load()) return false;
  ex.rendering.store(true);
  if (!ex.editing.load()) return true;
  ex.rendering.store(false);
  return false;
}

void enter_prepare(Exclusion& ex) {
  ex.control.lock();
  ++ex.patch_changes;
  ex.editing.store(true);
  while (ex.rendering.load()) std::this_thread::yield();
}

void leave_prepare(Exclusion& ex) {
  ex.editing.store(false);
  ex.control.unlock();
}
