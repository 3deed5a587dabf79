// The control side of one synth instance: it owns the control engine (the bank, the patch
// edits, the panel) and is the only one that changes it. Changes come in from any thread:
//
//   - a control thread leaves its change (a parameter, a program, a state) in `waiting` and
//     then either takes `making` itself, when it is free, and makes every change waiting,
//     its own among them, or sleeps until a holder gives `making` up and looks again: flat
//     combining. Whoever holds `making` makes the changes of every caller that waits, so a
//     caller waits for at most the batch in progress and the next, however many threads
//     storm, and they share one change propagation per batch. The guard of `waiting` is
//     held only to append or to take the list.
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

// A control thread's change: a lane change whose state, if any, lies in the caller's bytes
// (readable until the call returns, which it does only once the change is made).
struct WaitingChange {
  LaneChange change;
  const unsigned char* data;
};

struct ControlSide {
  // Control threads' parameter changes, in the order they came.
  std::mutex waiting_guard;
  WaitingChange waiting[kWaitingChanges];
  int32_t waiting_count = 0;
  uint64_t queued = 0;  // changes ever queued: the next one's number (under the guard)
  // Changes ever made and published, in queue order: a caller whose number is below it
  // returns. Raised by the holder of `making` once the batch is published.
  std::atomic<uint64_t> made{0};
  uint64_t taken = 0;   // taken into the batch being made, not yet published (`making` held)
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

// Any control thread (not the audio thread of a real-time block): the change is made, and
// published, before the call returns.
void control_set_param(Synth& s, int32_t index, float value);
void control_select_program(Synth& s, int32_t index);
// The state's first record is already checked; the bytes stay readable until the call returns.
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
