// Making, connecting and running one instance; the MIDI of a run is read in lv2_run.cpp.
#include "lv2/lv2_synth.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "lv2/lv2_uris.h"

namespace {

// Pieces never exceed the prepared block; a host that states no longest run gets this one.
constexpr int32_t kDefaultBlock = 4096;
constexpr int32_t kMaxBlock = 1 << 16;

// The array ends at a null pointer, and a null array counts as empty. A feature present with null
// data looks the same as an absent one.
const void* find_feature(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f && *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

Lv2Urids map_urids(const LV2_URID_Map& map) {
  auto m = [&](const char* uri) { return map.map(map.handle, uri); };
  // The order must match the fields of Lv2Urids: all are the same integer type, so a swapped pair
  // would still compile.
  return {m(LV2_MIDI__MidiEvent), m(LV2_ATOM__Sequence), m(LV2_ATOM__Chunk), m(LV2_ATOM__Int),
          m(LV2_ATOM__frameTime), m(HALVERN_LV2_STATE_BANK), m(HALVERN_LV2_STATE_PROGRAM),
          m(LV2_BUF_SIZE__maxBlockLength), m(LV2_BUF_SIZE__nominalBlockLength)};
}

// The longest run the host announces (nominal when it gives no maximum), held to what the
// engine's buffers allow.
int32_t block_from_options(const LV2_Options_Option* options, const Lv2Urids& u) {
  int32_t max_block = 0, nominal = 0;
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    // An option of another type or size is skipped and leaves its value at 0, which counts as not
    // given.
    if (o->type != u.atom_int || o->size != sizeof(int32_t) || !o->value) continue;
    int32_t v = 0;
    std::memcpy(&v, o->value, sizeof v);
    if (o->key == u.max_block) max_block = v;
    if (o->key == u.nominal_block) nominal = v;
  }
  // No maximum and a nominal 512 give 512; a maximum of 100000 is cut to 65536; zero or negative
  // values for both give 4096.
  int32_t block = max_block > 0 ? max_block : (nominal > 0 ? nominal : kDefaultBlock);
  return block > kMaxBlock ? kMaxBlock : block;
}

}  // namespace

Lv2Synth* lv2_synth_make(double rate, const LV2_Feature* const* features) {
  const auto* map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
  if (!map || !map->map) return nullptr;
  // The braces zero every member, so unconnected ports read as null and lv2_synth_free can take a
  // half-made instance.
  auto* s = new (std::nothrow) Lv2Synth{};
  if (!s) return nullptr;
  // Must come before the options are read, since their keys and types are compared with these
  // URIDs.
  s->urid = map_urids(*map);
  const auto* options = static_cast<const LV2_Options_Option*>(find_feature(features, LV2_OPTIONS__options));
  s->synth = synth_create(static_cast<float>(rate), block_from_options(options, s->urid));
  // Without a synth there is no size to ask for, so one byte is requested and the check below
  // rejects the instance.
  s->state_copy = static_cast<unsigned char*>(std::malloc(s->synth ? synth_state_size(s->synth, SynthState::bank) : 1));
  if (!s->synth || synth_info(s->synth).param_count != static_cast<int32_t>(kLv2ParamPorts) || !s->state_copy) {
    lv2_synth_free(s);
    return nullptr;
  }
  // Ports that already hold the new synth's own values then cause no events in the first run.
  lv2_synth_refresh_values(*s);
  return s;
}

void lv2_synth_free(Lv2Synth* s) {
  if (!s) return;
  synth_destroy(s->synth);
  std::free(s->state_copy);
  delete s;
}

// Keeps only the pointer; the values behind it are read during a run. Port 44 less 43 gives
// out[1], the right channel, and an unknown port number is ignored.
void lv2_synth_connect(Lv2Synth& s, uint32_t port, void* data) {
  if (port < kLv2ParamPorts)
    s.params[port] = static_cast<const float*>(data);
  else if (port == kLv2MidiPort)
    s.midi = static_cast<const LV2_Atom_Sequence*>(data);
  else if (port == kLv2OutLeft || port == kLv2OutRight)
    s.out[port - kLv2OutLeft] = static_cast<float*>(data);
  else if (port == kLv2FreewheelPort)
    s.freewheel = static_cast<const float*>(data);
}

void lv2_synth_refresh_values(Lv2Synth& s) {
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i) s.port_seen[i] = synth_param(s.synth, static_cast<int32_t>(i));
}

void lv2_synth_deactivate(Lv2Synth& s) {
  SynthEvent ends[16];
  // 0xB0 | ch is a control change on that channel and controller 123 is All Notes Off, so the
  // sixteen events cover every MIDI channel.
  for (int ch = 0; ch < 16; ++ch) ends[ch] = SynthEvent{0, SynthEvent::Kind::midi, {static_cast<uint8_t>(0xB0 | ch), 123, 0}, 0, 0.0f};
  // A block of zero frames with no output delivers the events without rendering any audio.
  synth_process(s.synth, SynthBlock{nullptr, 0, ends, 16, false});
}
