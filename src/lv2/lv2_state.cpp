/*
 * Saves an instance's bank and current program through the host's store callback and brings them
 * back through its retrieve callback. Saving goes by way of the instance's state_copy buffer.
 * Restoring first collects and checks both properties, then loads the bank, selects the program
 * and brings the port bookkeeping that the next run reads into line.
 */
#include "lv2/lv2_state.h"

#include <cstring>

#include "lv2/lv2_synth.h"

namespace {

constexpr uint32_t kPortableValue = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

// Null bank or program -1 means the host had no such property. The bank pointer is the host's
// memory, used only during the restore call.
struct Restore {
  const void* bank = nullptr;
  size_t bank_size = 0;
  int32_t program = -1;
};

// Checks what the host hands back before anything changes; the bank's records are checked
// as the synth loads them.
LV2_State_Status read_state(const Lv2Synth& s, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                            Restore& r) {
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* bank = retrieve(handle, s.urid.state_bank, &size, &type, &flags);
  if (bank) {
    if (type != s.urid.atom_chunk) return LV2_STATE_ERR_BAD_TYPE;
    r.bank = bank;
    r.bank_size = size;
  }
  const void* program = retrieve(handle, s.urid.state_program, &size, &type, &flags);
  if (program) {
    if (type != s.urid.atom_int || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
    std::memcpy(&r.program, program, sizeof r.program);
    // With 33 programs, indexes 0 to 32 pass and 33 is refused.
    if (r.program < 0 || r.program >= synth_info(s.synth).program_count) return LV2_STATE_ERR_UNKNOWN;
  }
  return bank || program ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
}

}  // namespace

LV2_State_Status lv2_state_save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                                uint32_t, const LV2_Feature* const*) {
  auto& s = *static_cast<Lv2Synth*>(instance);
  const size_t size = synth_state(s.synth, SynthState::bank, s.state_copy, synth_state_size(s.synth, SynthState::bank));
  if (size == 0) return LV2_STATE_ERR_UNKNOWN;
  const int32_t program = synth_current_program(s.synth);
  LV2_State_Status st = store(handle, s.urid.state_bank, s.state_copy, size, s.urid.atom_chunk, kPortableValue);
  if (st != LV2_STATE_SUCCESS) return st;
  return store(handle, s.urid.state_program, &program, sizeof program, s.urid.atom_int, kPortableValue);
}

LV2_State_Status lv2_state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  auto& s = *static_cast<Lv2Synth*>(instance);
  Restore r;
  const LV2_State_Status st = read_state(s, retrieve, handle, r);
  if (st != LV2_STATE_SUCCESS) return st;
  if (r.bank && !synth_load_state(s.synth, r.bank, r.bank_size, SynthState::bank)) return LV2_STATE_ERR_UNKNOWN;
  // After the bank load, so that the index picks from the restored bank.
  if (r.program >= 0) synth_select_program(s.synth, r.program);
  lv2_synth_refresh_values(s);
  // Say the bank restores a parameter to 0.7 while its port still holds 0.2: the next run records
  // 0.2 without an event, and 0.7 stands until the port moves.
  s.ports_follow_state = true;
  return LV2_STATE_SUCCESS;
}
