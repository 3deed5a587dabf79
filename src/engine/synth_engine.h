// The sound engine: one record that holds the whole state of the synthesizer.
//
// How the pieces meet: `engine_create` constructs the engine and fills its bank; `engine_init`
// builds the start state and ends with `prepare`, which lays out the per-note wave tables
// and the block buffers for the host's rate and block size and then runs `recompute(-1)`.
// Change propagation (src/tone) derives every level, table, filter and delay line from the
// current patch. On the audio thread, `midi` starts and releases voices between pieces
// and `render` plays each piece: voices into `mix`, then the output chain into the host's
// two channels. The engine knows no plug-in format and no thread: each engine has one user at
// a time (the synth keeps one for the control side and one that plays, synth/handover.h).
// It takes no lock and allocates only in init, prepare and recompute.
//
// Every buffer the engine allocates is held by a unique_ptr, so it goes with the engine or
// with its replacement; the per-note table pointers, `sub_tbl`, `lfo_tbl`, `env_out` and
// the envelopes' `curve` only point into those buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/channel_state.h"
#include "engine/voice_lanes.h"
#include "panel/panel_state.h"
#include "patch/patch.h"
#include "tone/filter.h"
#include "tone/wave_builder.h"

inline constexpr int kVoices = 16;
inline constexpr int kNotes = 128;
inline constexpr int kEnvelopes = 3;
// The modulation wave and the LFO read note 33's table (the table of the octave group up to
// A1) whatever note a voice plays: one table, of one length, for every voice.
inline constexpr int kLfoNote = 33;

struct Ramp {
  float value;
  float target;
  float step;   // added per engine sample while not 0
};

struct SatTable {
  int32_t size;
  std::unique_ptr<float[]> table;
  float drive;
};

struct EnvState {
  float key_up;       // key-tracking slope above key_centre
  float key_down;     // at or below key_centre
  float time_scale;   // at least 0.1
  float level[5];     // A H D S R levels as fractions
  int32_t t_end[4];   // ends of A, H, D, S in microseconds from note-on
  int32_t t_rel;      // release time in microseconds
  float inv_len[5];   // 1 / duration of A, H, D, S and release; 1 for a zero duration
  const float* curve;
  int32_t curve_len;
  int8_t key_centre;
};

struct Voice {
  std::unique_ptr<EnvState[]> env;  // kEnvelopes records
  int8_t env_count;
  float us_per_smp;   // microseconds per engine sample
  uint8_t state;      // 0 free, 1 held, 2 released
  int8_t note;
  int8_t vel;
  const std::unique_ptr<float[]>* env_out;  // the engine's env_buf
  std::unique_ptr<float[]> env_last;        // kEnvelopes floats
  float phase;
  float lfo_phase;
  float sub_phase;
  int32_t count;      // engine samples since the last note-on or note-off
};

inline constexpr uint8_t VOICE_FREE = 0;
inline constexpr uint8_t VOICE_HELD = 1;
inline constexpr uint8_t VOICE_RELEASED = 2;

// What a chorus is set to: everything of it but its line and where its sweep stands, so
// that its settings pass from one engine to another in one assignment.
struct ChorusSettings {
  float phase_step;
  float sized_rate;   // rate the line was sized for; 0 = chorus off
  int32_t span;
  int32_t offset;
  float rate_hz;
  float base;
  float depth;
  float wet;
  float feedback;
};

struct Chorus : ChorusSettings {
  std::unique_ptr<float[]> buf;  // delay line
  float phase;        // modulation angle, 0 to 2 pi
  int32_t pos;        // write position, moving downwards
  int32_t buf_len;    // floats of the line in use: 20 ms at the rate it was sized for
  int32_t cap;        // floats allocated in buf (room for the line at either engine rate)
  uint32_t fresh;     // silent lines made so far (the hand-over carries each new one)
};

// What an echo is set to: everything of it but its line and its position in the line.
struct EchoSettings {
  int32_t len;        // floats of the line
  float time_ms;
  float level;
  float feedback;
};

// The line holds cap floats, room for the longest time at either engine rate of the host
// rate, so that a change only clears the first len of them in place; the line wraps at len.
struct Echo : EchoSettings {
  std::unique_ptr<float[]> buf;  // delay line, the first len floats in use
  int32_t pos;
  int32_t cap;        // floats allocated in buf
  uint32_t fresh;     // silent lines made so far (the hand-over carries each new one)
};

// The inputs of one wave-set build; `valid` false: the store holds nothing known.
struct WaveInputs {
  Form form;
  int8_t anti;
  bool scc;
  bool valid;
};

struct SynthEngine {
  SatTable sat;
  Voice voice[kVoices];
  Filter vflt[kVoices];
  Filter hpf;
  Filter lpf;
  Chorus chorus;
  Echo echo;
  Patch* patch;
  Patch bank[kBankSlots];
  float rate;                 // host rate × oversampling factor
  float host_rate;            // host rate of the last sensible prepare; recompute derives from it
  Ramp vol;
  Ramp bend;
  float main_lvl;
  float sub_lvl;
  float sub_ratio;
  float mod_wheel;
  std::unique_ptr<float[]> store_main;
  std::unique_ptr<float[]> store_mod;
  std::unique_ptr<float[]> store_lfo;
  std::unique_ptr<float[]> store_work;
  int32_t store_len;
  // Room for the end fades' weights of the work store's tables (store_len floats at the
  // preparation), so that a build keeps them for the next one without allocating; used by
  // whoever builds in store_work, as store_work is.
  std::unique_ptr<float[]> taper_room;
  TaperWeights tapers;
  std::unique_ptr<float[]> work;
  std::unique_ptr<float[]> mix;
  int32_t block_len;          // floats in work, mix and the block buffers (2 × block size)
  float** sub_tbl;            // tbl_main, tbl_mod or tbl_lfo
  float* lfo_tbl;
  std::unique_ptr<float[]> env_buf[kEnvelopes];
  std::unique_ptr<float[]> vol_buf;
  std::unique_ptr<float[]> bend_buf;
  std::unique_ptr<float[]> curve;
  int32_t curve_cap;          // floats allocated in curve
  float tbl_inc[kNotes];
  float lfo_step;
  float mod_depth;
  float lfo_to_amp;
  float lfo_to_pitch;
  float lfo_to_flt;
  float lfo_swing;     // wave_swing of the LFO's table (tone/filter_guard.h)
  float* tbl_main[kNotes];
  float* tbl_mod[kNotes];
  float* tbl_lfo[kNotes];
  float* tbl_work[kNotes];
  int32_t tbl_len[kNotes];
  int32_t curve_len;
  float note_freq[kNotes];     // equal temperament from A4 = 440 Hz
  // Counts of the rewrites of each wave store (main, mod, lfo) and of the curve, so that
  // their contents are copied only when they changed (engine/derived_set.h).
  uint32_t store_gen[3];
  uint32_t curve_gen;
  // What each wave store holds, as the inputs of its last build in the current table
  // layout: a build from the same inputs would write the same values, so it is skipped
  // (a program or state with the wave forms of the one before, a value written back).
  WaveInputs store_inputs[3];
  uint32_t layout_count;        // table layouts made so far (each preparation for a rate)
  PanelState panel;
  const ChannelState* channel;  // channel 1's state, kept by the front end; only read here
  SimdPath voice_path;          // how render plays the voices; the fastest this CPU runs
};

// Life cycle.
void engine_construct(SynthEngine& e, const ChannelState* channel);
// Start state, then preparation for the host's rate and block size.
void engine_init(SynthEngine& e, float sample_rate, int32_t block_size);
void prepare(SynthEngine& e, float sample_rate, int32_t block_size);
void engine_destroy(SynthEngine& e);
// True when every buffer rendering needs exists (an allocation may have failed).
bool engine_can_render(const SynthEngine& e);

// Note handling and controllers (audio thread). Returns redraw bits, always 0.
int32_t midi(SynthEngine& e, uint8_t status, int16_t data1, int16_t data2);
void env_setup(SynthEngine& e, Voice& v, int k, const EnvShape& shape);
void key_scale(Voice& v, int note);

// One piece of audio: voices, then the output chain. Returns redraw bits, always 0.
int32_t render(SynthEngine& e, float** inputs, float** outputs, int32_t frames);
// Whether the LFO sweeps the voice filters' blend at audio rate (tone/filter_guard.h).
bool lfo_sweeps_filters(const SynthEngine& e);
void env_run(SynthEngine& e, Voice& v, int32_t n);
void output_chain(SynthEngine& e, float** outputs, int32_t n, int32_t os);

// Oversampling factor of the current patch: 2 for "x2", else 1.
int32_t engine_os(const SynthEngine& e);
