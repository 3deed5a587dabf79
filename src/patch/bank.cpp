/*
 * Fills a bank from the factory records, stamping each header after the copy overwrites it.
 */
#include "patch/bank.h"

#include <cstring>

#include "patch/patch.h"

void fill_bank(Patch* bank) {
  for (int k = 0; k < kBankSlots; ++k) {
    std::memcpy(&bank[k], &factory_table[k], sizeof(Patch));
    patch_stamp_header(bank[k]);
  }
  bank[0].form.num = 1;
  bank[0].form.vol = 1.0f;
}
