#include "platform/address_wait.h"

#ifdef _WIN32
#include <windows.h>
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

namespace {

// Looked up at run time rather than imported: the module then loads on every Windows
// (an import of the synchronization API set would fail the whole load where it is
// missing); without them a sleeper sleeps a millisecond at a time and looks again.
using WaitFn = BOOL(WINAPI*)(volatile VOID*, PVOID, SIZE_T, DWORD);
using WakeFn = void(WINAPI*)(PVOID);

struct AddressCalls {
  WaitFn wait = nullptr;
  WakeFn wake = nullptr;
};

AddressCalls look_up() {
  AddressCalls c;
  if (HMODULE base = GetModuleHandleW(L"kernelbase.dll")) {
    c.wait = reinterpret_cast<WaitFn>(reinterpret_cast<void*>(GetProcAddress(base, "WaitOnAddress")));
    c.wake = reinterpret_cast<WakeFn>(reinterpret_cast<void*>(GetProcAddress(base, "WakeByAddressAll")));
  }
  if (c.wait == nullptr || c.wake == nullptr) c = AddressCalls{};
  return c;
}

// Looked up as the module loads, so no thread ever waits for the first look.
const AddressCalls calls = look_up();

}  // namespace

void address_wait(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms) {
  if (calls.wait == nullptr) {
    Sleep(1);
    return;
  }
  calls.wait(static_cast<volatile VOID*>(word_address(word)), &seen, sizeof seen, static_cast<DWORD>(timeout_ms));
}

void address_wake_all(std::atomic<uint32_t>& word) {
  if (calls.wake != nullptr) calls.wake(word_address(word));
}

#else

void address_wait(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms) {
  const timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  syscall(SYS_futex, word_address(word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}

void address_wake_all(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, word_address(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

#endif
