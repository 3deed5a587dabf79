// The control side of one synth instance: it owns the control engine (the bank, the patch
// edits, the panel) and is the only one that changes it. Changes come in from any thread:
//
//   - a control thread leaves its parameter change in `waiting` (a mutex-guarded batch
//     queue: the guard is held only to append or to take the list), then takes `making`
//     and makes every change waiting, its own among them, unless the thread it waited for
//     already made it. Threads that storm therefore share one change propagation per batch.
//     Program changes and state loads are made at once under `making`, after what waited.
//   - the audio thread, in real-time blocks, writes its changes into the audio lane
//     (synth/audio_lane.h: single-producer ring) and wakes the control thread, which
//     makes them; the audio side never waits for this side.
//
// A batch merges repeated writes of one parameter (the last value wins; a program change or
// a state load orders the writes before and after it), makes them with one change
// propagation, hands the result to the audio side (synth/handover.h) and publishes the read
// snapshot (synth/read_snapshot.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/worker_thread.h"
#include "synth/audio_lane.h"
#include "synth/read_snapshot.h"

struct Synth;

inline constexpr int kWaitingChanges = 256;

struct WaitingChange {
  int32_t index;
  float value;
};

struct ControlSide {
  // Control threads' parameter changes, in the order they came.
  std::mutex waiting_guard;
  WaitingChange waiting[kWaitingChanges];
  int32_t waiting_count = 0;
  uint64_t queued = 0;  // changes ever queued: the next one's number
  uint64_t made = 0;    // changes ever taken into a batch; written under both locks
  AudioLane lane;
  ReadSnapshot snapshot;
  // The control thread sleeps on `wake` while `idle`; the audio side bumps it to wake it.
  WorkerThread thread;
  std::atomic<uint32_t> wake{0};
  std::atomic<bool> idle{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> controllers_moved{false};  // the audio side's controllers changed the patch
  bool running = false;
};

// Starts the control thread; false when the system refused one (then the audio thread's
// changes are made by the audio thread itself, as offline).
bool control_start(Synth& s);
void control_stop(Synth& s);

// Any control thread (not the audio thread of a real-time block): makes the change before
// returning.
void control_set_param(Synth& s, int32_t index, float value);
void control_select_program(Synth& s, int32_t index);
// `first` is the state's first record, already copied and checked.
void control_load_state(Synth& s, const unsigned char* data, int64_t size, bool preset);

// Audio thread of a real-time block: hands the change to the control thread.
void control_queue_param(Synth& s, int32_t index, float value);
void control_queue_program(Synth& s, int32_t index);
bool control_queue_state(Synth& s, const unsigned char* data, int64_t size, bool preset);
// The audio side's controllers changed the patch: the readers' snapshot follows.
void control_controllers_moved(Synth& s);

// `making` held (Exclusion::control): makes every change waiting and publishes.
void control_make_waiting(Synth& s);
// `making` held: publishes the snapshot of the control engine as it is.
void control_publish(Synth& s);
