// The allocation counter of the audio-path tests (alloc_counter.cpp replaces the global
// allocation functions of the program that links it).
#pragma once

#include <atomic>

extern std::atomic<bool> counting;     // count while raised
extern std::atomic<long> allocations;  // operator new (and malloc outside the sanitizers)
extern std::atomic<long> releases;     // operator delete of a non-null pointer
// While raised, only the threads that marked themselves count: the audio thread of a test
// whose control thread may allocate beside it.
extern std::atomic<bool> count_marked_only;
// Marks or unmarks the calling thread.
void mark_this_thread(bool marked);
