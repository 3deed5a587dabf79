#include "synth/exclusion.h"

#include <thread>

void leave_render(Exclusion& ex) { ex.rendering.store(false); }

bool try_enter_render(Exclusion& ex) {
  if (ex.editing.load()) return false;
  ex.rendering.store(true);
  // A preparation may have raised `editing` between our look and our raise: it is now
  // waiting for `rendering` to drop, so give way to it.
  if (!ex.editing.load()) return true;
  ex.rendering.store(false);
  return false;
}

void enter_render(Exclusion& ex) {
  while (!try_enter_render(ex)) std::this_thread::yield();
}

void enter_prepare(Exclusion& ex) {
  ex.editing.store(true);
  while (ex.rendering.load()) std::this_thread::yield();
}

void leave_prepare(Exclusion& ex) {
  ex.editing.store(false);
}
