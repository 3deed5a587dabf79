// Making, connecting and running one instance; the MIDI of a run is read in lv2_run.cpp.
#include "lv2/lv2_synth.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "engine/engine_rate.h"
#include "lv2/lv2_uris.h"
#include "lv2/lv2_worker.h"
#include "panel/panel_state.h"
#include "patch/patch.h"
#include "platform/module_path.h"
#include "synth/front_end.h"
#include "synth/synth_api.h"

namespace {

// Pieces never exceed block_size; a host that states no longest run gets this one.
constexpr int32_t kDefaultBlock = 4096;
constexpr int32_t kMaxBlock = 1 << 16;

// Process-wide, like the VST 2 module's: the editor finds "debug.txt" beside the binary.
// Fetched once, by the first instance, and never written while another reads it.
char module_path_buffer[kModulePathLen];
std::once_flag module_path_once;

const void* find_feature(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f && *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

Lv2Urids map_urids(const LV2_URID_Map& map) {
  auto m = [&](const char* uri) { return map.map(map.handle, uri); };
  return {m(LV2_MIDI__MidiEvent), m(LV2_ATOM__Sequence), m(LV2_ATOM__Chunk), m(LV2_ATOM__Int),
          m(LV2_ATOM__frameTime), m(HALVERN_LV2_STATE_BANK), m(HALVERN_LV2_STATE_PROGRAM),
          m(LV2_BUF_SIZE__maxBlockLength), m(LV2_BUF_SIZE__nominalBlockLength)};
}

// The longest run the host announces (nominal when it gives no maximum), held to what the
// engine's buffers allow.
int32_t block_from_options(const LV2_Options_Option* options, const Lv2Urids& u) {
  int32_t max_block = 0, nominal = 0;
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    if (o->type != u.atom_int || o->size != sizeof(int32_t) || !o->value) continue;
    int32_t v = 0;
    std::memcpy(&v, o->value, sizeof v);
    if (o->key == u.max_block) max_block = v;
    if (o->key == u.nominal_block) nominal = v;
  }
  int32_t block = max_block > 0 ? max_block : (nominal > 0 ? nominal : kDefaultBlock);
  return block > kMaxBlock ? kMaxBlock : block;
}

// Host values outside 0…1 (or NaN) would reach formulas that convert them to integers.
float held_value(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void set_param_value(Lv2Synth& s, uint32_t index, float v) {
  {
    PatchEditScope edit(s.exclusion);
    core_set_param(s.core, static_cast<int32_t>(index), v);
  }
  if (v == s.core.param_values[index]) return;
  s.core.param_values[index] = v;
  panel_mark_bound(s.core.link.control_list, static_cast<int32_t>(index));
}

}  // namespace

Lv2Synth* lv2_synth_make(double rate, const LV2_Feature* const* features) {
  const auto* map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
  if (!map || !map->map || !(rate >= kMinHostRate && rate <= kMaxHostRate)) return nullptr;
  auto* s = new (std::nothrow) Lv2Synth{};
  if (!s) return nullptr;
  s->urid = map_urids(*map);
  const auto* schedule = static_cast<const LV2_Worker_Schedule*>(find_feature(features, LV2_WORKER__schedule));
  if (schedule && schedule->schedule_work) s->schedule = schedule;
  const auto* options = static_cast<const LV2_Options_Option*>(find_feature(features, LV2_OPTIONS__options));
  std::call_once(module_path_once, [] { module_path_fetch(module_path_buffer, sizeof module_path_buffer); });
  core_start(s->core, static_cast<float>(rate), block_from_options(options, s->urid), module_path_buffer);
  s->core.id.num_outputs = 2;
  s->core.exclusion = &s->exclusion;
  core_setup(s->core);
  s->core.param_values = static_cast<float*>(std::calloc(kLv2ParamPorts, sizeof(float)));
  s->state_copy = static_cast<unsigned char*>(std::malloc(kBankSize));
  if (!s->core.engine || s->core.id.param_count != static_cast<int32_t>(kLv2ParamPorts) || !s->core.param_values ||
      !s->state_copy) {
    lv2_synth_free(s);
    return nullptr;
  }
  lv2_synth_refresh_values(*s);
  return s;
}

void lv2_synth_free(Lv2Synth* s) {
  if (!s) return;
  core_release(s->core);
  std::free(s->core.param_values);
  std::free(s->state_copy);
  delete s;
}

void lv2_synth_connect(Lv2Synth& s, uint32_t port, void* data) {
  if (port < kLv2ParamPorts)
    s.params[port] = static_cast<const float*>(data);
  else if (port == kLv2MidiPort)
    s.midi = static_cast<const LV2_Atom_Sequence*>(data);
  else if (port == kLv2OutLeft || port == kLv2OutRight)
    s.out[port - kLv2OutLeft] = static_cast<float*>(data);
}

void lv2_synth_refresh_values(Lv2Synth& s) {
  refresh_param_values(s.core);
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) s.port_seen[i] = s.core.param_values[i];
}

void lv2_take_port_value(Lv2Synth& s, uint32_t index, float v) {
  if (v == s.core.param_values[index]) return;
  set_param_value(s, index, held_value(v));
}

namespace {

// With the host's worker the run only compares bits and sends messages: the parameter change
// and everything it rebuilds happen on the worker's thread. A change the host has no room
// for stays pending, with every port after it, until a later run.
void send_port_changes(Lv2Synth& s) {
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) {
    if (!s.params[i]) continue;
    const float v = *s.params[i];
    if (same_bits(v, s.port_seen[i])) continue;
    if (!lv2_schedule_port_change(s, i, held_value(v))) return;
    s.port_seen[i] = v;
  }
}

// Without a worker the changes are made in the run. The audio thread never waits for the
// editor: while the editor holds the control side, the changes stay pending until a later run.
void make_port_changes(Lv2Synth& s) {
  bool changed = false;
  for (uint32_t i = 0; i < kLv2ParamPorts && !changed; ++i)
    changed = s.params[i] && !same_bits(*s.params[i], s.port_seen[i]);
  if (!changed || !s.exclusion.control.try_lock()) return;
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) {
    if (!s.params[i]) continue;
    const float v = *s.params[i];
    if (same_bits(v, s.port_seen[i])) continue;
    s.port_seen[i] = v;
    lv2_take_port_value(s, i, v);
  }
  s.exclusion.control.unlock();
}

}  // namespace

// Control ports the host changed since the last run become parameter changes before the
// run's first frame (at once with a worker that runs inside schedule_work, from the next
// piece after the worker ran otherwise).
void lv2_apply_port_changes(Lv2Synth& s) {
  if (s.ports_follow_state) {
    for (uint32_t i = 0; i < kLv2ParamPorts; ++i)
      if (s.params[i]) s.port_seen[i] = *s.params[i];
    s.ports_follow_state = false;
    return;
  }
  if (s.schedule)
    send_port_changes(s);
  else
    make_port_changes(s);
}
