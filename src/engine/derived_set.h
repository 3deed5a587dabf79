// Everything change propagation derives from a patch that the audio side reads, gathered
// into one record that a control thread fills from an engine of its own and the audio side
// then takes into the engine it plays, between two pieces.
//
// Taking a set costs the audio side only plain copies of values and the exchange of a few
// pointers: the wave stores and the envelope curve of the set are swapped with the playing
// engine's, so the storage the playing engine gives up lands in the set and goes back to the
// control side, which alone reuses or frees it. Nothing is allocated or freed on the audio
// side. The delay lines keep sounding across a set unless change propagation made them
// silent (then the set brings the fresh, silent line, exactly as an in-place change does).
//
// Every field that recompute() writes and render() or midi() read must be carried here.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/synth_engine.h"

inline constexpr uint32_t kNoGen = 0xFFFFFFFFu;

// A delay line a set may carry: the silent line of generation `gen` once `filled` says so.
struct LineCargo {
  std::unique_ptr<float[]> line;
  int32_t cap = 0;
  int32_t len = 0;           // floats of the line the filling engine held at the last fill
  uint32_t gen = 0;
  uint32_t filled = kNoGen;  // a line whose allocation failed is carried as none at all
};

struct DerivedSet {
  Patch patch;                       // the record the state was derived from
  // Wave stores (main, mod, lfo) of store_cap floats each, laid out as tbl_offset and tbl_len
  // say, holding the rewrite store_gen of the engine's store (kNoGen: nothing yet).
  std::unique_ptr<float[]> store[3];
  int32_t store_cap[3];
  uint32_t store_gen[3];
  // What each store was built from: it travels with the store, so an engine that takes the
  // store knows it as the control side does, and a later preparation of the same layout
  // keeps it instead of building it again.
  WaveInputs store_inputs[3] = {};
  int32_t store_len;
  int32_t tbl_len[kNotes];
  int32_t tbl_offset[kNotes];
  float tbl_inc[kNotes];
  uint8_t sub_store;                 // which store's table array the sub oscillator reads
  uint8_t lfo_store;                 // which store's table of note 33 the LFO reads
  std::unique_ptr<float[]> curve;    // curve_cap floats, the first curve_len in use
  int32_t curve_cap;
  int32_t curve_len;
  uint32_t curve_gen;
  float rate;
  float host_rate;
  float main_lvl, sub_lvl, sub_ratio, mod_depth;
  float lfo_step, lfo_to_amp, lfo_to_pitch, lfo_to_flt, lfo_swing;
  FilterCoefs hpf, lpf, vflt[kVoices];
  // Chorus and echo settings; each line is carried only when change propagation made it silent.
  ChorusSettings chorus;
  LineCargo chorus_line;
  EchoSettings echo;
  LineCargo echo_line;
};

// Line generations of the engine a set was filled from and of the engine that plays: the
// control side counts each silent line it sees, the audio side the ones it
// has taken.
struct LineGens {
  uint32_t chorus_seen;  // the engine's count of silent lines at the last fill
  uint32_t echo_seen;
  uint32_t chorus;
  uint32_t echo;
};

// Control side: fills the set from engine e (its patch, derived values, stores, curve and
// any delay line made silent since the last fill, as gens tracks). Allocates on this thread
// when the set's storage is too small; false when that failed (the set is then unusable).
bool derived_fill(DerivedSet& set, const SynthEngine& e, LineGens& gens);

// Audio side: takes the set into the playing engine e, whose patch is `playing`; exchanges
// the stores and the curve with the set's, copies the values, and replaces a delay line when
// the set brings a newer one than `taken` counts.
void derived_take(SynthEngine& e, Patch& playing, DerivedSet& set, LineGens& taken);

// Both sides after a preparation made the two engines alike: nothing to carry until the next
// replacement or rewrite. The sets' contents count as stale.
void line_gens_sync(LineGens& gens, const SynthEngine& e);
// Control side, at a preparation: gives the set room for every store, the curve and both
// delay lines of engine e (allocates), so that no later fill of that layout allocates.
// False when an allocation failed (a fill then tries again).
bool derived_reserve(DerivedSet& set, const SynthEngine& e);
void derived_forget(DerivedSet& set);
