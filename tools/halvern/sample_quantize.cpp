/*
 * Turns one float sample at a time into an integer, keeping the noise state and the clip count in
 * the caller's Quantizer.
 */
#include "sample_quantize.h"

#include <cmath>

namespace {

// xorshift64*: cheap, and the same numbers on every machine.
double uniform(uint64_t& s) {
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return static_cast<double>((s * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

}  // namespace

int32_t quantize(Quantizer& q, float x) {
  const double scale = std::ldexp(1.0, q.bits - 1);
  const double top = scale - 1.0, bottom = -scale;
  double v = std::isnan(x) ? 0.0 : static_cast<double>(x) * scale;
  if (std::fabs(x) > 1.0f) ++q.clipped;
  if (q.dither == Dither::tpdf) v += uniform(q.noise) - uniform(q.noise);
  v = std::floor(v + 0.5);
  // At 16 bits, 1.0 scales to 32768 and is held at 32767, yet it is not counted as clipped.
  if (v > top) v = top;
  if (v < bottom) v = bottom;
  return static_cast<int32_t>(v) * (int32_t{1} << (32 - q.bits));
}
