// Runs of sines and cosines on the path this CPU runs best.
#include "tone/exact_math_array.h"

#include "tone/exact_math.h"

namespace {

// Sends a whole run to the vector lanes of the given path, or to one scalar call per value, with
// sine and cosine sharing the one switch through quarter.
void sincos_on(SimdPath path, const float* x, float* out, int32_t n, int quarter) {
  switch (path) {
    case SimdPath::avx2:
      exact_sincosf_avx2(x, out, n, quarter);
      return;
    case SimdPath::sse2:
      exact_sincosf_sse2(x, out, n, quarter);
      return;
    // Each x[i] is read before out[i] is written, so x and out may be the same array here too; n
    // of 0 or below writes nothing.
    default:
      for (int32_t i = 0; i < n; ++i) out[i] = quarter == 0 ? exact_sinf(x[i]) : exact_cosf(x[i]);
  }
}

}  // namespace

// The path is used as given, with no check here that the CPU supports it: the caller must name one
// it can run.
void exact_sinf_array_on(SimdPath path, const float* x, float* out, int32_t n) { sincos_on(path, x, out, n, 0); }
void exact_cosf_array_on(SimdPath path, const float* x, float* out, int32_t n) { sincos_on(path, x, out, n, 1); }
void exact_sinf_array(const float* x, float* out, int32_t n) { sincos_on(simd_path_best(), x, out, n, 0); }
void exact_cosf_array(const float* x, float* out, int32_t n) { sincos_on(simd_path_best(), x, out, n, 1); }
