#include "patch/bank.h"

#include <cstring>

#include "engine/panel_state.h"
#include "engine/synth_engine.h"
#include "tone/recompute.h"

void fill_bank(SynthEngine& e) {
  for (int k = 0; k < kBankSlots; ++k) {
    std::memcpy(&e.bank[k], &factory_table[k], sizeof(Patch));
    patch_stamp_header(e.bank[k]);
  }
  e.patch = &e.bank[0];
  e.patch->form.num = 1;
  e.patch->form.vol = 1.0f;
}

void select_program(SynthEngine& e, int32_t index) {
  // Callers pass 0 … 32; anything beyond the bank keeps the current program as a negative
  // index does, rather than pointing the engine outside its records.
  if (index >= 0 && index < kBankSlots) e.patch = &e.bank[index];
  recompute(e, UPD_ALL);
  panel_format_readouts(e.panel);
  show_form_type(e.panel, e.patch->form.type);
}
