/*
 * Runs a function on a Win32 or POSIX thread: one heap record carries the function, its context
 * and the system's thread from worker_start through run to worker_join, which frees it.
 */
#include "platform/worker_thread.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

struct Start {
  void (*body)(void*);
  void* ctx;
#ifdef _WIN32
  HANDLE thread;
#else
  pthread_t thread;
#endif
};

#ifdef _WIN32
DWORD WINAPI run(LPVOID arg) {
  auto* s = static_cast<Start*>(arg);
  s->body(s->ctx);
  return 0;
}
#else
void* run(void* arg) {
  auto* s = static_cast<Start*>(arg);
  s->body(s->ctx);
  return nullptr;
}
#endif

}  // namespace

bool worker_start(WorkerThread& t, void (*body)(void* ctx), void* ctx) {
  auto* s = new (std::nothrow) Start{body, ctx, {}};
  if (s == nullptr) return false;
#ifdef _WIN32
  s->thread = CreateThread(nullptr, 0, run, s, 0, nullptr);
  const bool started = s->thread != nullptr;
#else
  const bool started = pthread_create(&s->thread, nullptr, run, s) == 0;
#endif
  if (!started) {
    // No thread received the record, so it is freed here; t.handle stays as it was.
    delete s;
    return false;
  }
  t.handle = s;
  return true;
}

void worker_join(WorkerThread& t) {
  auto* s = static_cast<Start*>(t.handle);
  if (s == nullptr) return;
#ifdef _WIN32
  WaitForSingleObject(s->thread, INFINITE);
  // Waiting alone leaves the handle open, whereas pthread_join also releases the thread.
  CloseHandle(s->thread);
#else
  pthread_join(s->thread, nullptr);
#endif
  delete s;
  // A repeated join then returns at once.
  t.handle = nullptr;
}
