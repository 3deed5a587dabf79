// Asking the editor window to repaint itself, from any thread.
#pragma once

// Marks the whole window for repainting without erasing it. A null window does nothing.
void window_invalidate(void* window);

// The back end that owns the window on this platform installs how a window is invalidated;
// until it does (no editor window exists), invalidation does nothing.
using WindowInvalidateProc = void (*)(void* window);
void window_invalidate_install(WindowInvalidateProc proc);
