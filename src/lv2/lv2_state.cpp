#include "lv2/lv2_state.h"

#include <cstring>

#include "lv2/lv2_synth.h"
#include "patch/patch.h"
#include "synth/front_end.h"
#include "synth/synth_api.h"

namespace {

constexpr uint32_t kPortableValue = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

struct Restore {
  const unsigned char* bank = nullptr;
  size_t bank_records = 0;
  int32_t program = -1;
};

// Checks what the host hands back before anything changes.
LV2_State_Status read_state(const Lv2Synth& s, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                            Restore& r) {
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* bank = retrieve(handle, s.urid.state_bank, &size, &type, &flags);
  if (bank) {
    if (type != s.urid.atom_chunk) return LV2_STATE_ERR_BAD_TYPE;
    Patch first;
    if (size < sizeof first) return LV2_STATE_ERR_UNKNOWN;
    std::memcpy(&first, bank, sizeof first);
    if (!patch_header_ok(first, PatchSource::host_state)) return LV2_STATE_ERR_UNKNOWN;
    r.bank = static_cast<const unsigned char*>(bank);
    r.bank_records = size / kPatchSize < kBankSlots ? size / kPatchSize : kBankSlots;
  }
  const void* program = retrieve(handle, s.urid.state_program, &size, &type, &flags);
  if (program) {
    if (type != s.urid.atom_int || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
    std::memcpy(&r.program, program, sizeof r.program);
    if (r.program < 0 || r.program >= s.core.id.program_count) return LV2_STATE_ERR_UNKNOWN;
  }
  return bank || program ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
}

}  // namespace

LV2_State_Status lv2_state_save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                                uint32_t, const LV2_Feature* const*) {
  auto& s = *static_cast<Lv2Synth*>(instance);
  const Patch* bank = core_bank(s.core);
  if (!bank) return LV2_STATE_ERR_UNKNOWN;
  int32_t program = 0;
  {
    // The records belong to the control side: under its lock, with the controllers the audio
    // side has moved brought in first, no other thread changes them while they are copied.
    ControlScope control(s.exclusion);
    core_take_controllers(s.core);
    std::memcpy(s.state_copy, bank, kBankSize);
    program = s.core.cur_program;
  }
  LV2_State_Status st = store(handle, s.urid.state_bank, s.state_copy, kBankSize, s.urid.atom_chunk, kPortableValue);
  if (st != LV2_STATE_SUCCESS) return st;
  return store(handle, s.urid.state_program, &program, sizeof program, s.urid.atom_int, kPortableValue);
}

LV2_State_Status lv2_state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  auto& s = *static_cast<Lv2Synth*>(instance);
  Restore r;
  const LV2_State_Status st = read_state(s, retrieve, handle, r);
  Patch* bank = core_bank(s.core);
  if (st != LV2_STATE_SUCCESS || !bank) return st != LV2_STATE_SUCCESS ? st : LV2_STATE_ERR_UNKNOWN;
  {
    ControlScope control(s.exclusion);
    // Controllers the audio side moved before the restore land first; the state replaces them.
    core_take_controllers(s.core);
    {
      PatchEditScope edit(s.exclusion);
      if (r.bank) std::memcpy(bank, r.bank, r.bank_records * kPatchSize);
      if (r.program >= 0) {
        core_select_program(s.core, r.program);
        s.core.cur_program = r.program;
      } else {
        core_state_loaded(s.core);
      }
    }
    lv2_synth_refresh_values(s);
    s.ports_follow_state = true;
    ++s.restores;
  }
  tell_editor(s.core, kRedrawAll);
  return LV2_STATE_SUCCESS;
}
