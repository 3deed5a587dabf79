// exact_sinf and exact_cosf of a run of floats, the same bits as one call per value: the
// wave builder evaluates its tables this way. x and out may be the same array.
#pragma once

#include <cstdint>

#include "tone/simd_path.h"

void exact_sinf_array(const float* x, float* out, int32_t n);
void exact_cosf_array(const float* x, float* out, int32_t n);
// The same on a named path (tests and benchmarks compare them).
void exact_sinf_array_on(SimdPath path, const float* x, float* out, int32_t n);
void exact_cosf_array_on(SimdPath path, const float* x, float* out, int32_t n);

// The lanes themselves: quarter 0 the sine, 1 the cosine.
void exact_sincosf_sse2(const float* x, float* out, int32_t n, int quarter);
void exact_sincosf_avx2(const float* x, float* out, int32_t n, int quarter);
