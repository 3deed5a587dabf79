// Program selection: which record of the bank the engine plays.
#pragma once

#include <cstdint>

struct SynthEngine;

// Makes bank[index] current (a negative index keeps the current one) and brings every
// derived value, the readouts and the editor's wave-form type up to date.
void select_program(SynthEngine& e, int32_t index);
// The same without the change propagation, which the caller makes later (UPD_ALL).
void select_program_fields(SynthEngine& e, int32_t index);
