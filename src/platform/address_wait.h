// Sleeping until a 32-bit word changes, and waking those who sleep on it, through the
// system's own wait on an address (a futex on Linux, WaitOnAddress on Windows).
//
// The wake is one system call that never sleeps, whoever else is waking or being woken: a
// thread that must not wait (the audio thread handing a change to the control thread) can
// wake sleepers. A condition variable's broadcast gives no such promise (it may wait for
// the waiters an earlier broadcast woke to run first).
#pragma once

#include <atomic>
#include <cstdint>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the system waits on the word itself");

// Sleeps while `word` holds `seen`, for at most about `timeout_ms` milliseconds; it may also
// return early (a wake meant for another value, or a spurious one), so callers look again.
void address_wait(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms);

// Wakes every thread sleeping on `word`; never sleeps itself.
void address_wake_all(std::atomic<uint32_t>& word);
