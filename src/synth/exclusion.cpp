#include "synth/exclusion.h"

#include <thread>

void enter_render(Exclusion& ex) {
  for (;;) {
    while (ex.editing.load()) std::this_thread::yield();
    ex.rendering.store(true);
    // A control thread may have raised `editing` between our look and our raise: it is now
    // waiting for `rendering` to drop, so give way to it and try again.
    if (!ex.editing.load()) return;
    ex.rendering.store(false);
  }
}

void leave_render(Exclusion& ex) { ex.rendering.store(false); }

void enter_patch_edit(Exclusion& ex) {
  ++ex.patch_changes;
  ex.editing.store(true);
  while (ex.rendering.load()) std::this_thread::yield();
}

void leave_patch_edit(Exclusion& ex) { ex.editing.store(false); }

void enter_edit(Exclusion& ex) {
  ex.control.lock();
  enter_patch_edit(ex);
}

void leave_edit(Exclusion& ex) {
  leave_patch_edit(ex);
  ex.control.unlock();
}
