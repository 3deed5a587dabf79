// The program bank: slot 0 "[*keep]" and the 32 factory presets.
#pragma once

#include <cstdint>

struct Patch;
struct SynthEngine;

// The 33 factory records in slot order, headers zero (the bank filling completes them).
extern const Patch factory_table[33];

// Copies the factory table into the bank with completed headers and makes slot 0 current.
void fill_bank(SynthEngine& e);
// Makes bank[index] current (a negative index keeps the current one) and brings every
// derived value, the readouts and the editor's wave-form type up to date.
void select_program(SynthEngine& e, int32_t index);
