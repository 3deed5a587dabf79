// The LV2 state interface: the bank's bytes (the VST 2 bank chunk, 33 × 312) and the current
// program's index. A restore is refused whole, changing nothing, when the bank fails the
// host-state header check the chunk load applies or the program index is out of range; a
// state with only a program index (the factory presets) selects that program of the bank.
#pragma once

#include <lv2/state/state.h>

LV2_State_Status lv2_state_save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features);
LV2_State_Status lv2_state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features);
