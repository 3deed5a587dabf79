// The voice lanes eight voices a vector. This unit alone is built for AVX2 (without FMA);
// it runs only where simd_path_best found AVX2.
#include "engine/lane_ops_avx2.h"
#include "engine/voice_lanes_kernel.h"

void render_voices_avx2(SynthEngine& e, int32_t n) { Lanes<OpsAvx2>::render(e, n); }
