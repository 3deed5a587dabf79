// The host's requests other than audio and events: rate and block size, on and off, names
// and identity, capabilities, programs, parameters and the saved state. They run on the
// host's control threads, one at a time under the control lock; patch changes reach the
// audio side through the synth's hand-over, and only a preparation keeps it out. A parameter
// or program change the host makes on the audio thread never waits for the lock
// (audio_thread_edit), and every call that takes the lock first applies such changes still
// waiting, so a value the audio thread set is what any later request reads.
//
// The lock is held for short steps only: whoever makes changes (make_held) first works out
// on a copy of the bank what they will leave current, builds the wave sets that needs and no
// one has built, with the lock given up, and takes it back to make the changes, which then
// copy the sets in. Another change that came in meanwhile can make a set stale; the check
// is made again, for a bounded number of rounds.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/engine_rate.h"
#include "engine/recompute.h"
#include "framework/zin_vst.h"
#include "panel/panel_state.h"
#include "patch/patch.h"
#include "platform/window_invalidate.h"
#include "synth/synth_api.h"

namespace {

constexpr char kKeepName[] = "[*keep]";

// Copies at most limit characters of a possibly null text, terminated.
void copy_name(char* out, const char* text, size_t limit) {
  size_t n = text ? strnlen(text, limit) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// Rounds of building what other changes made stale, before a change builds under the lock.
constexpr int kBuildRounds = 2;

// Host values outside 0…1 (or NaN) would reach formulas that convert them to integers.
float hold_param_value(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN and negatives
  return v > 1.0f ? 1.0f : v;
}

}  // namespace

// Only rates the engine can be prepared for are taken (host_rate_ok); anything else (0,
// negative, NaN, infinite, absurd) is ignored as a whole, so the stored rate never differs
// from the one the engine plays at.
void zinVst::setSampleRate(float rate) {
  if (!host_rate_ok(rate)) return;
  // The rate is stored before the engine is prepared: change propagation reads it.
  core.sample_rate = rate;
  core.inv_sample_rate = 1.0f / rate;
  {
    PrepareScope hold(exclusion);
    core_prepare(core, rate, std::atomic_ref<int32_t>(core.block_size).load());
    reserve_audio_ahead();
  }
  AudioEffectX::setSampleRate(rate);
}

// Pieces never exceed block_size; a host asking for more per call is still served in
// pieces of the engine's largest block, so its buffers stay bounded.
void zinVst::setBlockSize(VstInt32 size) {
  if (size < 1) return;
  if (size > kMaxBlockSize) size = kMaxBlockSize;
  // A host may change the size while it processes: the audio side reads it as it cuts pieces.
  std::atomic_ref<int32_t>(core.block_size).store(size);
  {
    PrepareScope hold(exclusion);
    core_prepare(core, core.sample_rate, size);
  }
  AudioEffectX::setBlockSize(size);
}

void zinVst::suspend() { suspended.store(1); }
void zinVst::resume() { suspended.store(0); }

bool zinVst::getEffectName(char* text) {
  copy_name(text, core.id.names ? core.id.names->effect_name : nullptr, kVstMaxEffectNameLen);
  return true;
}

bool zinVst::getVendorString(char* text) {
  copy_name(text, core.id.names ? core.id.names->vendor : nullptr, core.id.vendor_len);
  return true;
}

bool zinVst::getProductString(char* text) {
  copy_name(text, core.id.names ? core.id.names->product : nullptr, core.id.product_len);
  return true;
}

VstInt32 zinVst::getVendorVersion() { return core.id.vendor_version; }

VstInt32 zinVst::canDo(const char* text) {
  if (std::strcmp(text, "receiveVstEvents") == 0) return (core.id.features & 1u) ? 1 : -1;
  if (std::strcmp(text, "receiveVstMidiEvent") == 0) return (core.id.features & 2u) ? 1 : -1;
  return -1;
}

// A program's name, read under the control lock: a state load or another host thread may be
// writing the bank's records (and the current program) meanwhile. On the audio thread, with
// the lock taken by another thread, the name is refused (left empty), as a parameter's text is.
bool zinVst::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  text[0] = 0;
  if (!hold_control()) return false;
  const bool named = program_name_held(index, text);
  exclusion.control.unlock();
  return named;
}

// Control lock held. False, with the text left as it is, for an index outside the bank.
bool zinVst::program_name_held(VstInt32 index, char* text) {
  if (index < 0 || index >= core.id.program_count) return false;
  if (index == 0) {
    copy_name(text, kKeepName, kVstMaxProgNameLen);
    return true;
  }
  const Patch* bank = core_bank(core);
  if (!bank) return false;
  // Names from chunks and files may lack their terminator.
  patch_name_copy(bank[index], text, kVstMaxProgNameLen + 1);
  return true;
}

void zinVst::getProgramName(char* text) {
  text[0] = 0;
  if (!hold_control()) return;
  program_name_held(core.cur_program, text);
  exclusion.control.unlock();
}

void zinVst::redraw_editor_after_load(bool count) {
  void* window = core_window(core);
  if (!window) return;
  if (count)
    core_add_redraws(core, 1);
  else
    core_set_redraws(core, 1);
  window_invalidate(window);
}

void zinVst::set_program_held(VstInt32 index) {
  {
    PatchEditScope edit(exclusion);
    core_select_program(core, index);
    curProgram = index;
    core.cur_program = index;
  }
  cache_index = -1;
  refresh_param_values(core);
  report_all();
  redraw_editor_after_load(false);
}

void zinVst::set_param_held(VstInt32 index, float v) {
  {
    PatchEditScope edit(exclusion);
    core_set_param(core, index, v);
  }
  cache_index = -1;
  if (reported) reported[index].store(v, std::memory_order_relaxed);
  if (!core.param_values || v == core.param_values[index]) return;
  core.param_values[index] = v;
  panel_mark_bound(core.link.control_list, index);
}

void zinVst::report_all() {
  if (!reported || !core.param_values) return;
  for (VstInt32 i = 0; i < core.id.param_count; ++i) reported[i].store(core.param_values[i], std::memory_order_relaxed);
}

void zinVst::apply_edit(const AudioEdit& e) {
  if (e.program)
    set_program_held(e.index);
  else
    set_param_held(e.index, e.value);
}

// The table layout changes only in a preparation, which keeps the audio side (and so the
// audio thread's builds, made inside try_enter_render) out while this runs.
void zinVst::reserve_audio_ahead() {
  if (audio_ahead) synth_reserve_ahead(core, *audio_ahead);
}

// Control lock held, by a control thread: the audio thread's changes that waited, in the
// order it made them.
void zinVst::apply_audio_edits() {
  if (edits_waiting(audio_edits)) make_held(nullptr, Builds::control_thread);
}

// The audio thread: takes the control lock if it is free and makes its waiting changes;
// false when the lock is not held (another thread has it, or took it meanwhile).
bool zinVst::audio_thread_hold() {
  if (!exclusion.control.try_lock()) return false;
  return !edits_waiting(audio_edits) || make_held(nullptr, Builds::audio_thread);
}

// The control lock for a request that reads the state: a control thread takes it and makes
// the audio thread's waiting changes first; the audio thread takes it only when it is free.
// False when the request is refused (the audio thread met the lock taken).
bool zinVst::hold_control() {
  if (on_audio_thread()) return audio_thread_hold();
  exclusion.control.lock();
  apply_audio_edits();
  return true;
}

// The audio thread leaves its change in the ring first and then tries the lock: either it
// gets the lock and applies the change itself, at once, as any host call would, or the
// holder it met (or the audio thread at its next block) finds the change waiting.
void zinVst::audio_thread_edit(const AudioEdit& e) {
  const bool queued = edits_push(audio_edits, e);
  if (!audio_thread_hold()) return;  // a full ring refuses the change
  if (!queued) apply_edit(e);
  exclusion.control.unlock();
}

// Control lock held: the record that the audio thread's changes waiting up to `upto` and
// then the batch from `first` will leave current, worked out on a copy of the bank, and the
// flags of the change propagation they raise.
int32_t zinVst::record_after(const HostEdit* first, uint32_t upto, Patch& after) {
  const Patch* bank = core_bank(core);
  const int32_t n = core.id.program_count;
  const int32_t cur = core.cur_program;
  if (bank == nullptr || plan_bank == nullptr || cur < 0 || cur >= n) return 0;
  // Parameter changes alone change only the current record, worked out in `after` itself:
  // the bank is copied only when a program or state change may bring in another.
  bool others = false;
  edits_each(audio_edits, upto, [&](const AudioEdit& a) { others = others || a.program; });
  for (const HostEdit* e = first; e != nullptr && !others; e = e->next) others = e->kind != HostEdit::Kind::param;
  Patch* work = plan_bank.get();
  Patch* record = &after;
  if (others) {
    std::memcpy(work, bank, static_cast<size_t>(n) * sizeof(Patch));
    record = &work[cur];
  } else {
    after = bank[cur];
  }
  int32_t flags = 0;
  edits_each(audio_edits, upto, [&](const AudioEdit& a) {
    if (!a.program) {
      flags |= synth_param_record(a.index, a.value, *record);
    } else if (a.index >= 0 && a.index < n) {
      record = &work[a.index];
      flags = UPD_ALL;
    }
  });
  for (const HostEdit* e = first; e != nullptr; e = e->next) {
    switch (e->kind) {
      case HostEdit::Kind::param: flags |= synth_param_record(e->index, e->value, *record); break;
      case HostEdit::Kind::program:
        if (e->index >= 0 && e->index < n) record = &work[e->index];
        flags = UPD_ALL;
        break;
      case HostEdit::Kind::state:
        if (!e->taken) break;
        flags = UPD_ALL;
        if (e->preset) {
          std::memcpy(record, &e->first, sizeof e->first);
        } else {
          const int64_t records = std::min<int64_t>(e->byte_size / kPatchSize, n);
          std::memcpy(work, e->data, static_cast<size_t>(records) * sizeof(Patch));
        }
        break;
    }
  }
  if (others) after = *record;
  return flags;
}

// Control lock held: makes the audio thread's changes waiting up to `upto`, then the batch.
// One change alone is made exactly as a call made alone; more under deferred change
// propagation, one run for all of them.
void zinVst::make_now(HostEdit* first, uint32_t upto) {
  const uint32_t waiting = upto - audio_edits.head.load(std::memory_order_relaxed);
  if (waiting == 0 && first == nullptr) return;
  AudioEdit a;
  if (waiting == 0 && first->next == nullptr) {
    make_edit(*first);
    return;
  }
  if (waiting == 1 && first == nullptr) {
    if (edits_pop(audio_edits, a)) apply_edit(a);
    return;
  }
  core_defer_begin(core);
  for (uint32_t i = 0; i < waiting && edits_pop(audio_edits, a); ++i) apply_edit(a);
  for (HostEdit* e = first; e != nullptr; e = e->next) make_edit(*e);
  core_defer_end(core);
}

// Control lock held. Makes the audio thread's waiting changes and the batch from `first`
// (may be null), with the lock held only to look and to copy: the wave sets the changes need
// that no caller built are built first with the lock given up. A control thread builds into
// storage of its own and takes the lock back with lock(). The audio thread builds into
// storage reserved for it, so it allocates nothing, and takes the lock back only with
// try_lock: false when another thread took it meanwhile (the lock is then not held, nothing
// was made, and the changes wait for that holder).
bool zinVst::make_held(HostEdit* first, Builds builds) {
  WaveAhead* offered = nullptr;
  for (HostEdit* e = first; e != nullptr; e = e->next) {
    if (e->ahead == nullptr) continue;
    e->ahead->next = offered;
    offered = e->ahead;
  }
  const bool audio = builds == Builds::audio_thread;
  WaveAhead own[kBuildRounds];
  uint32_t upto = edits_tail(audio_edits);
  for (int round = 0; round < (audio ? 1 : kBuildRounds); ++round) {
    WaveAheadPlan plan;
    Patch after;
    const int32_t flags = record_after(first, upto, after);
    if (flags == 0 || !synth_plan_record_ahead(core, after, flags, plan) || !synth_plan_uncovered(plan, offered))
      break;
    WaveAhead* into = audio ? audio_ahead.get() : &own[round];
    if (into == nullptr) break;
    exclusion.control.unlock();
    bool built = false;
    if (!audio) {
      synth_build_ahead(plan, *into, control_tapers.get());
      built = true;
    } else if (try_enter_render(exclusion)) {
      // Sized at the last preparation, and none can run meanwhile: the build allocates nothing.
      built = plan.store_len <= into->store_cap[0] && plan.store_len <= into->store_cap[1] &&
              plan.store_len <= into->store_cap[2];
      if (built) synth_build_ahead(plan, *into);
      leave_render(exclusion);
    }
    if (!audio)
      exclusion.control.lock();
    else if (!exclusion.control.try_lock())
      return false;
    if (built) {
      into->next = offered;
      offered = into;
    }
    upto = edits_tail(audio_edits);
  }
  synth_offer_ahead(core, offered);
  make_now(first, upto);
  synth_offer_ahead(core, nullptr);
  return true;
}

void zinVst::make_edit(HostEdit& e) {
  switch (e.kind) {
    case HostEdit::Kind::param: set_param_held(e.index, e.value); return;
    case HostEdit::Kind::program: set_program_held(e.index); return;
    case HostEdit::Kind::state: load_state_held(e); return;
  }
}

void zinVst::make_edits(HostEdit* first) {
  ControlScope control(exclusion);
  make_held(first, Builds::control_thread);
}

// Control lock held: what the change would build, for the record it leaves current.
bool zinVst::plan_ahead(const HostEdit& e, WaveAheadPlan& plan) {
  switch (e.kind) {
    case HostEdit::Kind::param: return synth_plan_param_ahead(core, e.index, e.value, plan);
    case HostEdit::Kind::program: return synth_plan_program_ahead(core, e.index, plan);
    case HostEdit::Kind::state: break;
  }
  if (!e.taken) return false;
  if (e.preset) return synth_plan_record_ahead(core, e.first, UPD_ALL, plan);
  if (core.cur_program < 0 || core.cur_program >= e.byte_size / kPatchSize) return false;
  Patch current;
  std::memcpy(&current, static_cast<const unsigned char*>(e.data) + static_cast<size_t>(core.cur_program) * kPatchSize,
              sizeof current);
  return synth_plan_record_ahead(core, current, UPD_ALL, plan);
}

// A change whose propagation would build wave sets has them built first, on this thread
// and outside the control lock (which it takes only to see what the change would build),
// so the lock is then held for copying them in rather than building them.
void zinVst::make_combined(HostEdit& e) {
  WaveAheadPlan plan;
  bool planned = false;
  {
    // Changes of the audio thread still waiting are taken into account when the batch is
    // made (make_held); this plan only has to be likely.
    ControlScope control(exclusion);
    planned = plan_ahead(e, plan);
  }
  WaveAhead ahead;
  if (planned) {
    synth_build_ahead(plan, ahead, control_tapers.get());
    e.ahead = &ahead;
  }
  combiner.make(e, [this](HostEdit* first) { make_edits(first); });
}

void zinVst::setProgram(VstInt32 index) {
  if (index < 0 || index >= core.id.program_count) return;
  if (on_audio_thread()) {
    audio_thread_edit(AudioEdit{index, 0.0f, true});
    return;
  }
  HostEdit e{};
  e.kind = HostEdit::Kind::program;
  e.index = index;
  make_combined(e);
}

void zinVst::setParameter(VstInt32 index, float value) {
  if (!param_in_range(index)) return;
  const float v = hold_param_value(value);
  if (on_audio_thread()) {
    audio_thread_edit(AudioEdit{index, v, false});
    return;
  }
  HostEdit e{};
  e.kind = HostEdit::Kind::param;
  e.index = index;
  e.value = v;
  make_combined(e);
}

void zinVst::cache_compute(VstInt32 index) {
  cache_index = index;
  cache_changes = exclusion.patch_changes;
  // Taken before the value is read, so a controller edit racing with the read leaves the
  // pair stale rather than stale-but-trusted.
  cache_controllers = controller_changes.load();
  cache_value = core_get_param(core, index, cache_text);
  cache_text[kCacheTextLen - 1] = 0;
}

float zinVst::get_param_held(VstInt32 index) {
  if (cache_holds(index)) {
    cache_index = -1;  // one-shot: the next request computes again
    return cache_value;
  }
  cache_compute(index);
  if (core.param_values) core.param_values[index] = cache_value;
  if (reported) reported[index].store(cache_value, std::memory_order_relaxed);
  return cache_value;
}

// On the audio thread, with the lock taken by another thread, the answer is the audio
// thread's own change still waiting, or else the value last set or reported.
float zinVst::getParameter(VstInt32 index) {
  if (!param_in_range(index)) return 0.0f;
  if (!on_audio_thread()) {
    ControlScope control(exclusion);
    apply_audio_edits();
    return get_param_held(index);
  }
  if (audio_thread_hold()) {
    const float v = get_param_held(index);
    exclusion.control.unlock();
    return v;
  }
  float v = 0.0f;
  if (edits_pending_value(audio_edits, index, v)) return v;
  return reported ? reported[index].load(std::memory_order_relaxed) : 0.0f;
}

// On the audio thread, with the lock taken by another thread, the text is refused (left
// empty): a host shows it again at its next refresh.
void zinVst::getParameterDisplay(VstInt32 index, char* text) {
  text[0] = 0;
  if (!param_in_range(index)) return;
  if (!hold_control()) return;
  if (cache_holds(index))
    cache_index = -1;
  else
    cache_compute(index);
  copy_name(text, cache_text, core.id.param_text_len);
  exclusion.control.unlock();
}

void zinVst::getParameterName(VstInt32 index, char* text) {
  const bool known = param_in_range(index) && core.id.names && core.id.names->param_texts;
  copy_name(text, known ? core.id.names->param_texts[2 * index] : nullptr, core.id.param_text_len);
}

void zinVst::getParameterLabel(VstInt32 index, char* text) {
  const bool known = param_in_range(index) && core.id.names && core.id.names->param_texts;
  copy_name(text, known ? core.id.names->param_texts[2 * index + 1] : nullptr, core.id.param_text_len);
}

// On the audio thread, with the lock taken by another thread, no state is handed out (0).
VstInt32 zinVst::getChunk(void** data, bool is_preset) {
  if (!hold_control()) return 0;
  const VstInt32 size = copy_chunk(data, is_preset);
  exclusion.control.unlock();
  return size;
}

// Control lock held.
VstInt32 zinVst::copy_chunk(void** data, bool is_preset) {
  core_take_controllers(core);
  Patch* p = is_preset ? core_current_patch(core) : core_bank(core);
  if (!p) return 0;
  const VstInt32 size = is_preset ? kPatchSize : kPatchSize * core.id.program_count;
  if (!chunk_copy) {
    *data = p;
    return size;
  }
  // The records belong to the control side, so the copy needs only the control lock; the
  // host then never reads records another control thread is changing.
  std::memcpy(chunk_copy.get(), p, static_cast<size_t>(size));
  *data = chunk_copy.get();
  return size;
}

void zinVst::load_state_held(HostEdit& e) {
  // Controllers the audio side moved before this call land first; the host's state, which
  // came after them, replaces them.
  core_take_controllers(core);
  Patch* bank = core_bank(core);
  e.taken = e.taken && bank;
  if (e.taken) {
    PatchEditScope edit(exclusion);
    if (e.preset) {
      std::memcpy(&bank[core.cur_program], &e.first, sizeof e.first);
    } else {
      int64_t n = e.byte_size / kPatchSize;
      if (n > core.id.program_count) n = core.id.program_count;
      std::memcpy(bank, e.data, static_cast<size_t>(n) * sizeof(Patch));
    }
    core_state_loaded(core);
  }
  cache_index = -1;
  refresh_param_values(core);
  report_all();
  redraw_editor_after_load(true);
}

VstIntPtr zinVst::setChunk(void* data, VstIntPtr byte_size, bool is_preset) {
  HostEdit e{};
  e.kind = HostEdit::Kind::state;
  e.data = data;
  e.byte_size = byte_size;
  e.preset = is_preset;
  // Host bytes are copied into a record before anything looks at them.
  if (data && byte_size >= kPatchSize) {
    std::memcpy(&e.first, data, sizeof e.first);
    e.taken = patch_header_ok(e.first, PatchSource::host_state);
  }
  if (!on_audio_thread()) {
    make_combined(e);
    return e.taken ? byte_size : 0;
  }
  // The audio thread never waits: with the lock taken by another thread the state is
  // refused (0), as a host must be ready for; else it is loaded at once, its wave sets built
  // on this thread into the storage reserved for it, as for its parameter changes.
  if (!audio_thread_hold()) return 0;
  const bool made = make_held(&e, Builds::audio_thread);
  if (made) exclusion.control.unlock();
  return made && e.taken ? byte_size : 0;
}
