// A thread of the plug-in's own, started and joined without exceptions: a failed start is
// a false answer the caller can live with, not a terminated host.
#pragma once

struct WorkerThread {
  void* handle = nullptr;  // the system's thread while one runs
};

// Runs body(ctx) on a new thread; false (and nothing started) when the system refused.
bool worker_start(WorkerThread& t, void (*body)(void* ctx), void* ctx);
// Waits for the thread's body to return; nothing when none was started.
void worker_join(WorkerThread& t);
