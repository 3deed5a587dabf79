#include "synth/program.h"

#include "engine/recompute.h"
#include "engine/synth_engine.h"
#include "panel/panel_state.h"

void select_program(SynthEngine& e, int32_t index) {
  // Callers pass 0 … 32; anything beyond the bank keeps the current program as a negative
  // index does, rather than pointing the engine outside its records.
  if (index >= 0 && index < kBankSlots) e.patch = &e.bank[index];
  recompute(e, UPD_ALL);
  panel_format_readouts(e.panel);
  show_form_type(e.panel, e.patch->form.type);
}

// The readouts read only the edited envelope's record, which the full recompute points at
// the new program's; here it is pointed there first.
void select_program_fields(SynthEngine& e, int32_t index) {
  if (index >= 0 && index < kBankSlots) e.patch = &e.bank[index];
  point_env_edit(e);
  panel_format_readouts(e.panel);
  show_form_type(e.panel, e.patch->form.type);
}
