// The voice lanes four voices a vector, for every x86-64 CPU.
#include "engine/lane_ops_sse2.h"
#include "engine/voice_lanes_kernel.h"

void render_voices_sse2(SynthEngine& e, int32_t n) { Lanes<OpsSse2>::render(e, n); }
