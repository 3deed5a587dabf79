// Which vector instructions the synth's inner loops use: SSE2, which every x86-64 CPU has,
// or AVX2 where the CPU offers it. The choice is made once from the CPU; callers that must
// compare the paths (tests, benchmarks) name one explicitly. Every path gives the same bits.
#pragma once

#include <cstdint>

enum class SimdPath : int8_t {
  scalar,  // one value after another
  sse2,    // 128-bit vectors, any x86-64 CPU
  avx2,    // 256-bit vectors, CPUs with AVX2
};

// The fastest path this CPU runs.
SimdPath simd_path_best();
// True when the path can run on this CPU (scalar and SSE2 always).
bool simd_path_available(SimdPath path);
