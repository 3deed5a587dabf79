#include "platform/worker_thread.h"

#include <pthread.h>

#include <new>

namespace {

struct Start {
  void (*body)(void*);
  void* ctx;
  pthread_t thread;
};

void* run(void* arg) {
  auto* s = static_cast<Start*>(arg);
  s->body(s->ctx);
  return nullptr;
}

}  // namespace

bool worker_start(WorkerThread& t, void (*body)(void* ctx), void* ctx) {
  auto* s = new (std::nothrow) Start{body, ctx, {}};
  if (s == nullptr) return false;
  if (pthread_create(&s->thread, nullptr, run, s) != 0) {
    delete s;
    return false;
  }
  t.handle = s;
  return true;
}

void worker_join(WorkerThread& t) {
  auto* s = static_cast<Start*>(t.handle);
  if (s == nullptr) return;
  pthread_join(s->thread, nullptr);
  delete s;
  t.handle = nullptr;
}
