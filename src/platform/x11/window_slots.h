// Which open editor windows have been invalidated, readable and writable from any thread.
//
// window_invalidate may come from the audio thread (a controller) or a host thread (a
// program change) while the user-interface thread closes the window. So invalidation never
// touches a window record: it marks the slot of the window's X11 id in a fixed table, and
// the window looks at its slot on the next idle call. A slot whose window has gone is only
// a harmless mark.
#pragma once

#include <cstdint>

inline constexpr int32_t kWindowSlots = 64;

// Claims a slot for the window id; -1 when every slot is taken (the window then repaints
// at every idle call).
int32_t window_slot_claim(unsigned long xid);
void window_slot_release(int32_t slot);
// Takes the slot's mark: true when the window was invalidated since the last look.
bool window_slot_take(int32_t slot);
// Marks the slot of the window id; the WindowInvalidateProc of this platform.
void window_slot_invalidate(void* window);
