// Counts every operator new and delete (and, outside the sanitizer builds, every malloc)
// made while `counting` is raised: the global allocation functions are replaced for the
// whole test program that links this file.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<bool> count_marked_only{false};

namespace {
// Kept inside this file: a thread_local reached from other files goes through a wrapper
// that the sanitizers' null check misreads.
thread_local bool marked_thread = false;

bool counted() {
  return counting.load(std::memory_order_relaxed) && (marked_thread || !count_marked_only.load(std::memory_order_relaxed));
}
void note_allocation() {
  if (counted()) allocations.fetch_add(1, std::memory_order_relaxed);
}
void note_release(void* p) {
  if (p != nullptr && counted()) releases.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void mark_this_thread(bool marked) { marked_thread = marked; }

void* operator new(std::size_t n) {
  note_allocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  note_allocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  note_allocation();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  note_allocation();
  return std::malloc(n ? n : 1);
}
// These replace the global allocation functions over malloc and free; GCC's check for a
// mismatched new and free cannot see that the replacement new above is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  note_release(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  note_release(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  note_release(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  note_release(p);
  std::free(p);
}
#pragma GCC diagnostic pop

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t n) {
  note_allocation();
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t m) {
  note_allocation();
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, std::size_t n) {
  note_allocation();
  return __libc_realloc(p, n);
}
#endif
