// Room for owned floats that only grows: the delay lines and fade weights that change
// propagation keeps, and the stores, curve and delay lines a derived set carries, keep their room from one change to the next and are replaced only when they
// must hold more, so most changes allocate nothing.
#pragma once

#include <cstdint>
#include <memory>

// What grow_floats did to the storage.
enum class FloatRoom {
  kept,      // it had room for n already, and keeps what it holds
  replaced,  // new zeroed floats, cap n (none, cap 0, for n of 0 or less)
  failed,    // the allocation failed: no storage, cap 0
};

// Gives owned floats p, of room cap, room for n unless they have it. New floats are obtained
// before the old are freed, with new (std::nothrow): a failed allocation leaves none rather
// than throwing.
FloatRoom grow_floats(std::unique_ptr<float[]>& p, int32_t& cap, int32_t n);
