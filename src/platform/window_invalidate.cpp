/*
 * Forwards a repaint request through one atomic pointer, so installing the procedure and
 * invalidating a window may happen on different threads without a lock.
 */
#include "platform/window_invalidate.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::atomic<WindowInvalidateProc> installed{nullptr};
}

void window_invalidate_install(WindowInvalidateProc proc) { installed.store(proc); }

void window_invalidate(void* window) {
  if (!window) return;
  if (WindowInvalidateProc proc = installed.load()) {
    proc(window);
    return;
  }
#ifdef _WIN32
  InvalidateRect(static_cast<HWND>(window), nullptr, FALSE);
#endif
}
