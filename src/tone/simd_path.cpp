// The CPU's vector instructions, asked once.
#include "tone/simd_path.h"

namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(_M_X64)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

SimdPath simd_path_best() {
  // Initialised on the first call, even when several threads arrive at once; later calls reuse the
  // stored answer.
  static const bool avx2 = cpu_has_avx2();
  return avx2 ? SimdPath::avx2 : SimdPath::sse2;
}

// Only a query for avx2 gets as far as the CPU's answer.
bool simd_path_available(SimdPath path) { return path != SimdPath::avx2 || simd_path_best() == SimdPath::avx2; }
