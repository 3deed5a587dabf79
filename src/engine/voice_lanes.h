// The voices rendered side by side: up to 16 sounding voices packed in voice order into
// lanes of a vector (8 per AVX2 vector, 4 per SSE2 vector), each lane computing exactly the
// operations of its voice in the same order, so the mix comes out bit for bit as the
// per-voice rendering gives it. Audio thread; no allocation, no lock.
//
// A piece plays in steps of kLaneStep engine samples. Each step first runs the three
// envelopes of every lane (the stage of each lane is kept and changes only when its
// elapsed time passes the stage's end, so no sample searches for it), then the oscillators
// (table reads by gather, positions folded without a branch where they stay in range),
// then the voice filters across the lanes; the lanes' outputs are added into the mix in
// voice order. Voices struck together (a chord) play in unison: their envelopes and LFO
// agree sample for sample, so one group's envelopes, the LFO and, where the filters share
// their design, the filter coefficients are computed once for every group.
#pragma once

#include <cstdint>

#include "tone/simd_path.h"

struct SynthEngine;

inline constexpr int32_t kLaneStep = 64;
inline constexpr int kLanesSse2 = 4;  // voices per SSE2 vector (AVX2: 8)

// True when every sounding voice can play in a lane for a piece of n engine samples: the
// tables, curve and filter sets are those the engine laid out, and no count is about to
// saturate. Otherwise the piece plays voice after voice.
bool voices_fit_lanes(const SynthEngine& e, int32_t n);

// Every sounding voice into e.mix (already cleared) for n engine samples.
void render_voices_sse2(SynthEngine& e, int32_t n);
void render_voices_avx2(SynthEngine& e, int32_t n);
