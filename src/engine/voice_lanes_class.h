// The voice lanes, written once over a set of vector operations V (lane_ops_sse2.h,
// lane_ops_avx2.h) and built once per instruction set. Each expression of every pass is the
// per-voice expression of voice_render.cpp with the same operands in the same order; a lane
// never sees another lane's values. Everything is internal to the translation unit that
// includes it.
//
// The class lists its members pass by pass; each pass defines its own in the header named
// beside it, and voice_lanes_kernel.h gathers them and drives a piece through them. Every
// definition is marked inline, as one written inside the class would be, so the compiler
// weighs each for melting into the loop that calls it as it would there; floor_mod_lanes
// alone is kept out of those loops.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"
#include "engine/voice_lanes.h"
#include "engine/voice_lanes_group.h"

namespace {

template <class V>
struct Lanes {
  using F = typename V::F;
  using I = typename V::I;
  static constexpr int W = V::W;
  static constexpr int kGroups = (kVoices + W - 1) / W;

  // A step's buffers, sample after sample, W lanes each.
  struct StepBuffers {
    alignas(16) float env[kEnvelopes][kLaneStep * W];  // the envelopes of the group playing (all, in unison)
    alignas(16) float ctrl[kGroups][kLaneStep * W];    // each group's filter control
    alignas(16) float out[kGroups][kLaneStep * W];     // each group's output
    alignas(16) float rows[kVoices][kLaneStep];        // the outputs, one row per voice
    // In unison: every group's positions, then its modulated positions.
    alignas(16) float phase_at[kGroups][kLaneStep * W];
    alignas(16) float sub_phase_at[kGroups][kLaneStep * W];
    alignas(16) float coef[5][kLaneStep * W];  // with one filter: the step's coefficients
  };

  // Which of play_as's shapes a group plays in a step (its template arguments).
  struct PlayShape {
    bool fold;  // ModFold and not Pairs
    bool follows, one_lfo;
  };

  // The lanes' words of lane_bits as a mask, for the passes that keep held and freed lanes
  // apart.
  static F mask_of(const uint32_t* bits) { return V::casti(V::loadi(reinterpret_cast<const int32_t*>(bits))); }

  // Positions folded into the tables and the tables read there: voice_lanes_reads.h.
  [[gnu::always_inline]] static F wrap_into_lanes(F x, F wf, const double* wd, const int32_t* w);
  [[gnu::noinline, gnu::cold]] static F floor_mod_lanes(F x, F in, F wf, const double* wd, const int32_t* w);
  static F wrap_stored_lanes(F x, F wf, const double* wd, const int32_t* w);
  template <bool Fold, bool Pairs>
  static F read_lanes(const float* base, I off, F first, F x, I w, I tlen, F tlenf, const double* tlend,
                      const int32_t* tleni);

  // The envelope pass: voice_lanes_envelopes.h.
  static F progress(F el, F base, F inv, F cf);
  static void envelope(LaneGroup<W>& g, int k, int32_t j0, int s, const LaneShared& sh, float* out);
  static void envelopes(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, StepBuffers& b, float* e2);
  static void keep_envelopes(SynthEngine& e, const float* const* env, int lane, int32_t j0, int s);

  // The LFO of a step: voice_lanes_lfo.h.
  static void fill_lfo_step(LfoStep& run, float start, int32_t j0, int s, const LaneShared& sh);

  // The position pass: voice_lanes_positions.h.
  template <bool SubFollows, bool OneLfo>
  static void positions(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run, const float* e1,
                        float* lfo_at, float* phase_at, float* sub_phase_at);
  template <int G, bool SubFollows>
  static void positions_of(LaneGroup<W>* gs, int32_t j0, int s, const LaneShared& sh, const LfoStep& run,
                           const float* e1, float (*phase_at)[kLaneStep * W], float (*sub_phase_at)[kLaneStep * W]);

  // The modulation pass: voice_lanes_modulation.h.
  template <bool ModFold, bool SubFollows, bool OneLfo>
  static void modulation(const LaneGroup<W>& g, int s, const LaneShared& sh, const LfoStep& run, const float* e2s,
                         float* ctrl, const float* lfo_at, float* phase_at, float* sub_phase_at);
  template <bool OneLfo>
  static void store_control(const LfoStep& run, int jj, const float* lfo_at, F lfo_to_flt, F e2, float* ctrl);

  // The oscillator pass: voice_lanes_oscillators.h.
  template <bool Pairs, bool SubFollows, bool OneLfo>
  static void oscillators(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, const LfoStep& run,
                          const float* e0s, const float* lfo_at, const float* u_at, const float* w_at, float* out);

  // One group's step through the LFO, position, modulation and oscillator passes:
  // voice_lanes_play.h.
  static void play(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
                   const float* e1, float* e2, float* out);
  static PlayShape shape_of(const LaneGroup<W>& g, const LaneShared& sh);
  template <bool ModFold, bool Pairs, bool SubFollows, bool OneLfo>
  static void play_as(LaneGroup<W>& g, int32_t j0, int s, const LaneShared& sh, LfoStep& run, const float* e0,
                      const float* e1, float* e2, float* out);

  // The filter pass: voice_lanes_filters.h.
  static F coefficient(const LaneGroup<W>& g, int c, F at0, F at1, F t);
  static F coefficient_from(const LaneGroup<W>& g, int c, int k, F t);
  static F flushed(F x);
  static int blend_points(float* ctrl, int s);
  template <int G, bool Shared>
  static void voice_filter(LaneGroup<W>* const* gs, const float* const* hs, float* const* outs, const int* sets, int s,
                           const float (*cs)[kLaneStep * W]);
  static bool one_filter(const LaneGroup<W>* groups, int used);
  static void shared_coefficients(const LaneGroup<W>& g, const float* h_at, int set, int s,
                                  float (*cs)[kLaneStep * W]);
  static void filters(LaneGroup<W>* groups, int used, int s, bool shared, StepBuffers& b);

  // The lanes' outputs into the mix: voice_lanes_mix.h.
  static void add_to_mix(float* mix, const float (*rows)[kLaneStep], int voices, int s);
  static void to_rows(const float* out, int count, int s, float (*rows)[kLaneStep]);

  // A piece, step after step: voice_lanes_kernel.h.
  static bool in_unison(const SynthEngine& e, const LaneGroup<W>* groups, int used, const LaneShared& sh);
  template <bool SubFollows>
  static void unison_step(LaneGroup<W>* groups, int used, int32_t j0, int s, const LaneShared& sh, LfoStep& run,
                          StepBuffers& b);
  static void render(SynthEngine& e, int32_t n);
};

}  // namespace
