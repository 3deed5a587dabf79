// The program bank: slot 0 "[*keep]" and the 32 factory presets.
#pragma once

#include <cstdint>

struct Patch;

// The 33 factory records in slot order, headers zero (the bank filling completes them).
extern const Patch factory_table[33];

// Copies the factory table into the kBankSlots records of bank with completed headers; the
// start record (slot 0) plays one full copy of its form.
void fill_bank(Patch* bank);
