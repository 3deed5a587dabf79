#include "platform/address_wait.h"

#ifdef _WIN32
#include <windows.h>
#include <synchapi.h>
#else
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#endif

namespace {

// The system reads the word's bytes; the atomic's own operations are the only writes.
void* word_address(const std::atomic<uint32_t>& word) {
  return const_cast<void*>(static_cast<const volatile void*>(&word));
}

}  // namespace

#ifdef _WIN32

void address_wait(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms) {
  WaitOnAddress(static_cast<volatile VOID*>(word_address(word)), &seen, sizeof seen, static_cast<DWORD>(timeout_ms));
}

void address_wake_all(std::atomic<uint32_t>& word) { WakeByAddressAll(word_address(word)); }

#else

void address_wait(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms) {
  const timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  syscall(SYS_futex, word_address(word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}

void address_wake_all(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, word_address(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

#endif
