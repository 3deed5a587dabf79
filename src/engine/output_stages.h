// The stages of the output chain that keep state of their own, one call per stage, so that
// each can be driven on its own (the chain in output_chain.cpp runs them in order).
#pragma once

#include <cstdint>

#include "tone/simd_path.h"

struct Chorus;
struct Echo;
struct SatTable;

// Modulated delay line: the delay sweeps between offset and span − 1 samples. Its cosines
// are taken on path (every path gives the same bits).
void run_chorus(Chorus& c, float* mix, int32_t n, SimdPath path = simd_path_best());
// Single delay line of len samples; every repeat is level × 0.5 of the one before.
void run_echo(Echo& x, float* mix, int32_t n);
// Soft saturation through the arctangent table, continued linearly beyond it.
float saturate(const SatTable& s, float x);
