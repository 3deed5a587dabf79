/*
 * Ties an engine's heap allocation to its construction, setup and release.
 */
#include "engine/engine_setup.h"

#include <new>

#include "engine/synth_engine.h"
#include "patch/bank.h"

SynthEngine* engine_create(const ChannelState* channel, float sample_rate, int32_t block_size, int8_t start_mode) {
  SynthEngine* e = new (std::nothrow) SynthEngine;
  if (e == nullptr) return nullptr;
  engine_construct(*e, channel);
  // Must follow engine_construct, which zeroes the bank, and precede engine_init, which reads
  // bank[0].
  fill_bank(e->bank);
  if (start_mode != 0) e->bank[0].oversampling = start_mode;
  // Failed buffer allocations still return an engine, which then renders silence.
  engine_init(*e, sample_rate, block_size);
  return e;
}

void engine_free(SynthEngine* e) {
  if (e == nullptr) return;
  engine_destroy(*e);
  delete e;
}
