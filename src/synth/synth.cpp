// The facade's life cycle, its changes and its reads. Changes from a control thread are made
// on it by the control side; from the audio thread of a real-time block they are handed to
// the control thread. Reads copy out of the published snapshot.
#include "facade/synth.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/engine_rate.h"
#include "patch/patch.h"
#include "platform/module_path.h"
#include "synth/front_end.h"
#include "synth/param_map.h"
#include "synth/synth_api.h"
#include "synth/synth_instance.h"

namespace {

// Writes at most cap bytes, terminator included, so a longer text is cut: "Level" with cap 4
// becomes "Lev". A null text gives an empty string, and a cap of 0 leaves out untouched.
void copy_text(char* out, size_t cap, const char* text) {
  if (cap == 0) return;
  const size_t n = text != nullptr ? strnlen(text, cap - 1) : 0;
  if (n != 0) std::memcpy(out, text, n);
  out[n] = 0;
}

// Runs after core_setup has filled the identity. Index checks throughout this file rest on the
// param_count held here: capping it at kParamCount keeps an accepted index inside the snapshot's
// arrays. program_count is only held to be non-negative, so code that indexes the bank has to
// compare with kBankSlots itself.
SynthInfo info_of(const PluginCore& core) {
  const SynthIdentity& id = core.id;
  const NameTable* names = id.names;
  SynthInfo i{};
  i.effect_name = names != nullptr ? names->effect_name : nullptr;
  i.vendor = names != nullptr ? names->vendor : nullptr;
  i.product = names != nullptr ? names->product : nullptr;
  i.unique_id = id.unique_id;
  i.vendor_version = id.vendor_version;
  i.program_count = std::max(id.program_count, 0);
  i.param_count = std::clamp(id.param_count, 0, kParamCount);
  i.num_inputs = std::min<int32_t>(id.num_inputs, kMaxAudioChannels);
  i.num_outputs = std::min<int32_t>(id.num_outputs, kMaxAudioChannels);
  i.param_text_len = id.param_text_len;
  i.vendor_len = id.vendor_len;
  i.product_len = id.product_len;
  i.editor_width = id.gui_width;
  i.editor_height = id.gui_height;
  i.editor_scale = id.gui_scale;
  i.has_editor = (id.features & kFeatureEditor) != 0;
  i.receives_events = (id.features & kFeatureEvents) != 0;
  i.receives_midi = (id.features & kFeatureMidiEvents) != 0;
  i.is_synth = id.is_synth != 0;
  i.chunks = id.chunks != 0;
  return i;
}

// The table holds pairs, so which is 0 for the name and 1 for the label: the label of parameter 3
// is entry 7. A null result reads as an empty text in copy_text.
const char* param_text_of(const Synth* s, int32_t index, int which) {
  const NameTable* names = s->core.id.names;
  if (index < 0 || index >= s->info.param_count || names == nullptr || names->param_texts == nullptr) return nullptr;
  return names->param_texts[2 * index + which];
}

bool param_in_range(const Synth* s, int32_t index) { return index >= 0 && index < s->info.param_count; }

// Reading changes the snapshot's reader counts, so even a const call needs write access to it.
ReadSnapshot& snapshot_of(const Synth* s) { return const_cast<Synth*>(s)->control.snapshot; }

}  // namespace

Synth* synth_create(float sample_rate, int32_t max_block) {
  if (!host_rate_ok(sample_rate) || max_block < 1) return nullptr;
  // Value-initialised: every byte of the record, the audio lane's rooms and the snapshot's
  // slots included, is written here, so the audio side never meets a page it has not touched.
  Synth* s = new (std::nothrow) Synth();
  if (s == nullptr) return nullptr;
  PluginCore& core = s->core;
  core_start(core, sample_rate, std::min(max_block, kMaxBlockSize), module_path());
  core.id.features = kFeatureEvents | kFeatureMidiEvents;
  core.exclusion = &s->exclusion;
  core_setup(core);
  s->info = info_of(core);
  // The array belongs to the Synth and the core only borrows its address. At least one element is
  // requested even when there are no parameters, and the values start at zero.
  s->values.reset(new (std::nothrow) float[static_cast<size_t>(std::max(s->info.param_count, 1))]());
  core.param_values = s->values.get();
  // This path reaches synth_destroy before control_start has run, so control_stop must cope with a
  // control side that was never started.
  if (core.engine == nullptr || core.param_values == nullptr) {
    synth_destroy(s);
    return nullptr;
  }
  refresh_param_values(core);
  {
    // The first view is published before the instance is returned, so no caller can read the
    // zeroed slots.
    ControlScope hold(s->exclusion);
    control_publish(*s);
  }
  control_start(*s);
  return s;
}

// The control side is stopped before the engine it works on is released. The borrowed param_values
// pointer is cleared because the array goes away with the Synth.
void synth_destroy(Synth* s) {
  if (s == nullptr) return;
  control_stop(*s);
  core_release(s->core);
  s->core.param_values = nullptr;
  delete s;
}

const SynthInfo& synth_info(const Synth* s) { return s->info; }

// Changes already waiting are made first, under the old rate. The control lock spans the whole
// call, while the audio side is kept out only for the inner block; publishing happens after that
// block but still under the lock.
bool synth_prepare(Synth* s, float sample_rate, int32_t max_block) {
  if (!host_rate_ok(sample_rate) || max_block < 1) return false;
  PluginCore& core = s->core;
  ControlScope hold(s->exclusion);
  control_make_waiting(*s);
  {
    PrepareScope prepare(s->exclusion);
    // The rate is stored before the engine is prepared: change propagation reads it. The
    // block size is read by the audio side as it cuts pieces.
    core.sample_rate = sample_rate;
    std::atomic_ref<int32_t>(core.block_size).store(std::min(max_block, kMaxBlockSize));
    core_prepare(core, sample_rate, core.block_size);
  }
  control_publish(*s);
  return true;
}

// An index out of range is ignored. The value is limited before the two paths part, so both get
// the same number: 1.5 becomes 1 and NaN becomes 0.
void synth_set_param(Synth* s, int32_t index, float value) {
  if (!param_in_range(s, index)) return;
  const float v = hold_unit(value);
  if (hands_off(*s))
    control_queue_param(*s, index, v);
  else
    control_set_param(*s, index, v);
}

void synth_select_program(Synth* s, int32_t index) {
  if (index < 0 || index >= s->info.program_count) return;
  if (hands_off(*s))
    control_queue_program(*s, index);
  else
    control_select_program(*s, index);
}

// True means the state was accepted; when it is handed over, the result is that of the queueing.
// Fewer bytes than one record are refused, and bytes beyond kBankSize are ignored.
bool synth_load_state(Synth* s, const void* data, size_t size, SynthState kind) {
  if (data == nullptr || size < static_cast<size_t>(kPatchSize)) return false;
  // The host's bytes are copied into a record before anything looks at them.
  Patch first;
  std::memcpy(&first, data, sizeof first);
  if (!patch_header_ok(first, PatchSource::host_state)) return false;
  const bool preset = kind == SynthState::program;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const int64_t n = static_cast<int64_t>(std::min<size_t>(size, kBankSize));
  if (hands_off(*s)) return control_queue_state(*s, bytes, n, preset);
  // A single program is loaded from the local copy, so the record whose header was checked is the
  // one that is used.
  if (preset) {
    control_load_state(*s, reinterpret_cast<const unsigned char*>(&first), kPatchSize, true);
  } else {
    control_load_state(*s, bytes, n, false);
  }
  return true;
}

// The result is copied before the scope's destructor gives the slot back, so it stays valid after
// a new view is published.
float synth_param(const Synth* s, int32_t index) {
  if (!param_in_range(s, index)) return 0.0f;
  ReadScope read(snapshot_of(s));
  return read.view().values[index];
}

void synth_param_text(const Synth* s, int32_t index, char* text, size_t cap) {
  if (!param_in_range(s, index)) return copy_text(text, cap, nullptr);
  ReadScope read(snapshot_of(s));
  copy_text(text, cap, read.view().texts[index]);
}

void synth_param_name(const Synth* s, int32_t index, char* text, size_t cap) {
  copy_text(text, cap, param_text_of(s, index, 0));
}

void synth_param_label(const Synth* s, int32_t index, char* text, size_t cap) {
  copy_text(text, cap, param_text_of(s, index, 1));
}

// The second bound protects the snapshot's names array, as program_count has no upper limit here.
// On failure the text is still set to empty.
bool synth_program_name(const Synth* s, int32_t index, char* text, size_t cap) {
  if (index < 0 || index >= s->info.program_count || index >= kBankSlots) {
    copy_text(text, cap, nullptr);
    return false;
  }
  ReadScope read(snapshot_of(s));
  copy_text(text, cap, read.view().names[index]);
  return true;
}

int32_t synth_current_program(const Synth* s) {
  ReadScope read(snapshot_of(s));
  return read.view().current_program;
}

// With 5 programs a bank takes 5 * kPatchSize bytes; the count stops at kBankSlots, the number of
// records a view holds.
size_t synth_state_size(const Synth* s, SynthState kind) {
  return kind == SynthState::program ? kPatchSize
                                     : static_cast<size_t>(kPatchSize) * std::min(s->info.program_count, kBankSlots);
}

// Returns 0 and writes nothing if the room is too small. The program number and the records come
// from one view, so they match even if a newer one is published during the copy.
size_t synth_state(const Synth* s, SynthState kind, void* out, size_t cap) {
  const size_t size = synth_state_size(s, kind);
  if (out == nullptr || cap < size) return 0;
  ReadScope read(snapshot_of(s));
  const ReadView& v = read.view();
  const Patch* from = kind == SynthState::program ? &v.bank[v.current_program] : v.bank;
  std::memcpy(out, from, size);
  return size;
}

void synth_listen(Synth* s, const SynthListener& listener) { s->core.listener = listener; }

PluginCore* synth_editor_model(Synth* s) { return &s->core; }

// Returns with the control lock held; synth_editor_release must follow to give it up. Waiting
// changes are made first, so the editor works on the latest state.
void synth_editor_hold(Synth* s) {
  s->exclusion.control.lock();
  control_make_waiting(*s);
}

// The command runs before this function takes the lock. The hold and release after it then publish
// the outcome and notify the listener.
void synth_editor_command(Synth* s, int32_t code, int32_t message) {
  if (s->core.command == nullptr) return;
  s->core.command(&s->core, code, message);
  synth_editor_hold(s);
  synth_editor_release(s, true);
}

// Publishing needs the lock, but the listener is called after it is dropped, so it can call back
// into the synth and will read the new view. Without a change, only the lock is released.
void synth_editor_release(Synth* s, bool changed) {
  if (changed) control_publish(*s);
  control_unlock(s->exclusion);
  const SynthListener& l = s->core.listener;
  if (changed && l.programs_changed != nullptr) l.programs_changed(l.ctx);
}
