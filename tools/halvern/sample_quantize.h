// Float samples to the integers of a 16- or 24-bit file: rounded to the nearest step (a
// plain cut towards minus infinity would shift every sample down by half a step on
// average, a DC offset), optionally with triangular (TPDF) dither of ±1 step, which makes
// the error independent of the signal and zero on average. The dither's noise comes from a
// fixed-seed generator, so the same render gives the same file, byte for byte.
#pragma once

#include <cstdint>

enum class Dither { none, tpdf };

struct Quantizer {
  int bits = 24;
  Dither dither = Dither::none;
  uint64_t noise = 0x853C49E6748FEA9Bull;  // generator state
  int64_t clipped = 0;                     // samples beyond full scale, held at it
};

// The sample as an integer of `bits` bits, left-aligned in 32 bits (what libsndfile's int
// writers take). Full scale 1.0 is 2^(bits−1); NaN is taken as 0.
int32_t quantize(Quantizer& q, float x);
