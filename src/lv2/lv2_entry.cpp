// The plug-in binary's LV2 entry: the descriptor of the one plug-in it holds.
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/lv2_state.h"
#include "lv2/lv2_synth.h"
#include "lv2/lv2_uris.h"

namespace {

// Only the rate and the features are passed on. A null from lv2_synth_make goes straight back to
// the host, which in LV2 means the instantiation failed.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  return lv2_synth_make(rate, features);
}

void connect_port(LV2_Handle h, uint32_t port, void* data) {
  lv2_synth_connect(*static_cast<Lv2Synth*>(h), port, data);
}

void run(LV2_Handle h, uint32_t frames) { lv2_synth_run(*static_cast<Lv2Synth*>(h), frames); }

void deactivate(LV2_Handle h) { lv2_synth_deactivate(*static_cast<Lv2Synth*>(h)); }

void cleanup(LV2_Handle h) { lv2_synth_free(static_cast<Lv2Synth*>(h)); }

// Static storage, because the host keeps using the pointer after extension_data returns.
const LV2_State_Interface kState = {lv2_state_save, lv2_state_restore};

const void* extension_data(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
  return nullptr;
}

// The fields are positional; the null fills the activate slot, which LV2 lets a plug-in leave
// empty.
const LV2_Descriptor kDescriptor = {HALVERN_LV2_URI, instantiate, connect_port, nullptr, run, deactivate, cleanup,
                                    extension_data};

}  // namespace

// Hosts count up from 0 until they get null, so index 1 ends the search.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
