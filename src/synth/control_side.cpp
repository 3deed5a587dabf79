#include "synth/control_side.h"

#include <algorithm>
#include <cstring>

#include "panel/panel_state.h"
#include "platform/address_wait.h"
#include "platform/window_invalidate.h"
#include "synth/synth_api.h"
#include "synth/synth_instance.h"

namespace {

constexpr char kKeepName[] = "[*keep]";
// A sleeping control thread looks again this often whatever wakes it, so no change can be
// left waiting for long even if a wake were ever missed.
constexpr int kWakeTimeoutMs = 50;

void redraw_after_load(PluginCore& core, bool count) {
  void* window = core_window(core);
  if (!window) return;
  if (count)
    core_add_redraws(core, 1);
  else
    core_set_redraws(core, 1);
  window_invalidate(window);
}

void make_param(Synth& s, int32_t index, float v) {
  PluginCore& core = s.core;
  core_set_param(core, index, v);
  if (v == core.param_values[index]) return;
  core.param_values[index] = v;
  panel_mark_bound(core.link.control_list, index);
}

void make_program(Synth& s, int32_t index) {
  PluginCore& core = s.core;
  core_select_program(core, index);
  core.cur_program = index;
  refresh_param_values(core);
  redraw_after_load(core, false);
}

void make_state(Synth& s, const unsigned char* data, int64_t size, bool preset) {
  PluginCore& core = s.core;
  Patch* bank = core_bank(core);
  if (bank != nullptr) {
    if (preset) {
      std::memcpy(&bank[core.cur_program], data, sizeof(Patch));
    } else {
      const int64_t n = std::min<int64_t>(size / kPatchSize, core.id.program_count);
      std::memcpy(bank, data, static_cast<size_t>(n) * sizeof(Patch));
    }
    core_state_loaded(core);
  }
  refresh_param_values(core);
  redraw_after_load(core, true);
}

// The changes of one batch: parameter writes merge until a program change or a state load,
// which makes the writes before it first.
struct Batch {
  float value[kParamCount];
  uint64_t params = 0;
};

void batch_param(Batch& b, int32_t index, float v) {
  b.value[index] = v;
  b.params |= uint64_t{1} << index;
}

void batch_flush(Synth& s, Batch& b) {
  for (int32_t i = 0; b.params != 0; ++i, b.params >>= 1)
    if (b.params & 1) make_param(s, i, b.value[i]);
}

void batch_lane_change(Synth& s, Batch& b, const LaneChange& c) {
  switch (c.kind) {
    case LaneChange::Kind::param: batch_param(b, c.index, c.value); return;
    case LaneChange::Kind::program:
      batch_flush(s, b);
      make_program(s, c.index);
      return;
    case LaneChange::Kind::state:
      batch_flush(s, b);
      make_state(s, s.control.lane.rooms[c.room], c.size, c.preset);
      lane_free_room(s.control.lane, c.room);
      return;
  }
}

// The audio lane's changes, in order, then what overflowed it.
void batch_lane(Synth& s, Batch& b) {
  AudioLane& lane = s.control.lane;
  LaneChange c;
  while (lane_pop(lane, c)) batch_lane_change(s, b, c);
  const int32_t program = lane.overflow_program.exchange(-1, std::memory_order_acquire);
  if (program >= 0) {
    batch_flush(s, b);
    make_program(s, program);
  }
  for (uint64_t bits = lane.overflow_params.exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1) {
    const int32_t i = __builtin_ctzll(bits);
    batch_param(b, i, std::atomic_ref<float>(lane.overflow[i]).load(std::memory_order_relaxed));
  }
}

// Control threads' changes waiting, taken as one list; they count as made once published.
void batch_waiting(Synth& s, Batch& b) {
  ControlSide& c = s.control;
  WaitingChange taken[kWaitingChanges];
  int32_t n = 0;
  {
    std::lock_guard<std::mutex> guard(c.waiting_guard);
    n = c.waiting_count;
    std::copy_n(c.waiting, n, taken);
    c.waiting_count = 0;
  }
  c.taken += static_cast<uint64_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const LaneChange& w = taken[i].change;
    if (w.kind == LaneChange::Kind::param) {
      batch_param(b, w.index, w.value);
      continue;
    }
    batch_flush(s, b);
    if (w.kind == LaneChange::Kind::program)
      make_program(s, w.index);
    else
      make_state(s, taken[i].data, w.size, w.preset);
  }
}

// Changes waiting in the lane, its overflow and the control threads' list.
int32_t waiting_changes(ControlSide& c) {
  const AudioLane& l = c.lane;
  const uint32_t ring = l.tail.load(std::memory_order_acquire) - l.head.load(std::memory_order_relaxed);
  const int overflow = __builtin_popcountll(l.overflow_params.load(std::memory_order_acquire)) +
                       (l.overflow_program.load(std::memory_order_acquire) >= 0 ? 1 : 0);
  std::lock_guard<std::mutex> guard(c.waiting_guard);
  return static_cast<int32_t>(ring) + overflow + c.waiting_count;
}

// One change alone is made exactly as a call made alone; more under one change propagation.
bool make_waiting(Synth& s) {
  core_take_controllers(s.core);
  const int32_t n = waiting_changes(s.control);
  if (n == 0) return false;
  Batch b;
  if (n > 1) core_defer_begin(s.core);
  batch_lane(s, b);
  batch_waiting(s, b);
  batch_flush(s, b);
  if (n > 1) core_defer_end(s.core);
  return true;
}

bool work_waiting(const ControlSide& c) {
  return lane_waiting(c.lane) || c.controllers_moved.load(std::memory_order_relaxed);
}

void control_thread(void* ctx) {
  Synth& s = *static_cast<Synth*>(ctx);
  ControlSide& c = s.control;
  while (!c.stop.load()) {
    // Both sides exchange `idle`: whichever exchange comes second reads the other's, so
    // either the audio side sees this thread idle and wakes it, or this thread sees (through
    // the audio side's release) every change written before the audio side's exchange.
    c.idle.exchange(true);
    const uint32_t seen = c.wake.load();
    if (!work_waiting(c)) {
      address_wait(c.wake, seen, kWakeTimeoutMs);
      continue;
    }
    c.idle.store(false);
    ControlScope hold(s.exclusion);
    c.controllers_moved.store(false);
    make_waiting(s);
    control_publish(s);
  }
}

// Audio side: wakes the control thread when it sleeps; one system call that never sleeps.
void wake(ControlSide& c) {
  if (!c.idle.exchange(false)) return;
  c.wake.fetch_add(1);
  address_wake_all(c.wake);
}

}  // namespace

bool control_start(Synth& s) {
  s.control.running = worker_start(s.control.thread, control_thread, &s);
  return s.control.running;
}

void control_stop(Synth& s) {
  if (!s.control.running) return;
  s.control.stop.store(true);
  s.control.wake.fetch_add(1);
  address_wake_all(s.control.wake);
  worker_join(s.control.thread);
  s.control.running = false;
}

namespace {

// Leaves the change and waits until it is made, making the batch itself whenever `making`
// is free (flat combining). The sleep ends at every release of `making`.
void submit(Synth& s, const WaitingChange& w) {
  ControlSide& c = s.control;
  Exclusion& ex = s.exclusion;
  uint64_t ticket = 0;
  bool queued = false;
  {
    std::lock_guard<std::mutex> guard(c.waiting_guard);
    if (c.waiting_count < kWaitingChanges) {
      c.waiting[c.waiting_count++] = w;
      ticket = c.queued++;
      queued = true;
    }
  }
  if (!queued) {
    // Every slot waits for a holder already: take the lock in turn and add this change.
    ControlScope hold(ex);
    control_make_waiting(s);
    std::lock_guard<std::mutex> guard(c.waiting_guard);
    c.waiting[c.waiting_count++] = w;
    ticket = c.queued++;
  }
  ex.sleepers.fetch_add(1);
  for (;;) {
    const uint32_t seen = ex.releases.load();
    if (c.made.load(std::memory_order_acquire) > ticket) break;
    if (ex.control.try_lock()) {
      control_make_waiting(s);
      control_unlock(ex);
      continue;
    }
    address_wait(ex.releases, seen, kWakeTimeoutMs);
  }
  ex.sleepers.fetch_sub(1);
}

}  // namespace

void control_set_param(Synth& s, int32_t index, float value) {
  submit(s, WaitingChange{LaneChange{LaneChange::Kind::param, false, 0, index, value, 0}, nullptr});
}

void control_select_program(Synth& s, int32_t index) {
  submit(s, WaitingChange{LaneChange{LaneChange::Kind::program, false, 0, index, 0.0f, 0}, nullptr});
}

// Changes and controllers that came before the state land first; the state replaces them.
void control_load_state(Synth& s, const unsigned char* data, int64_t size, bool preset) {
  const auto bytes = static_cast<int32_t>(std::min<int64_t>(size, kLaneRoomBytes));
  submit(s, WaitingChange{LaneChange{LaneChange::Kind::state, preset, 0, 0, 0.0f, bytes}, data});
}

void control_queue_param(Synth& s, int32_t index, float value) {
  lane_push_param(s.control.lane, index, value);
  wake(s.control);
}

void control_queue_program(Synth& s, int32_t index) {
  lane_push_program(s.control.lane, index);
  wake(s.control);
}

bool control_queue_state(Synth& s, const unsigned char* data, int64_t size, bool preset) {
  AudioLane& lane = s.control.lane;
  const int room = lane_claim_room(lane);
  if (room < 0) return false;
  const int64_t n = std::min<int64_t>(size, kLaneRoomBytes) / kPatchSize * kPatchSize;
  std::memcpy(lane.rooms[room], data, static_cast<size_t>(n));
  const LaneChange change{LaneChange::Kind::state, preset, static_cast<uint8_t>(room), 0, 0.0f, static_cast<int32_t>(n)};
  if (!lane_push(lane, change)) {
    lane_free_room(lane, room);
    return false;
  }
  wake(s.control);
  return true;
}

void control_controllers_moved(Synth& s) {
  s.control.controllers_moved.store(true, std::memory_order_relaxed);
  wake(s.control);
}

void control_make_waiting(Synth& s) {
  if (make_waiting(s)) control_publish(s);
}

void control_publish(Synth& s) {
  PluginCore& core = s.core;
  ReadSnapshot& snap = s.control.snapshot;
  ReadView& v = snapshot_spare(snap);
  v.current_program = core.cur_program;
  const int32_t params = std::min<int32_t>(core.id.param_count, kParamCount);
  for (int32_t i = 0; i < params; ++i) v.values[i] = core_get_param(core, i, v.texts[i]);
  const Patch* bank = core_bank(core);
  const int32_t programs = std::min<int32_t>(core.id.program_count, kBankSlots);
  if (bank != nullptr) std::memcpy(v.bank, bank, static_cast<size_t>(programs) * sizeof(Patch));
  for (int32_t k = 0; k < programs; ++k) {
    if (k == 0)
      std::memcpy(v.names[0], kKeepName, sizeof kKeepName);
    else if (bank != nullptr)
      patch_name_copy(bank[k], v.names[k], kProgramNameLen + 1);
  }
  snapshot_publish(snap, v);
  // The callers whose changes this published may return now.
  s.control.made.fetch_add(s.control.taken, std::memory_order_release);
  s.control.taken = 0;
}
