// One LV2 instance of the synth: the same synth (facade/synth.h) as the VST 2 plug-in object,
// behind LV2's ports instead of the VST 2 host record.
//
// How the pieces meet: the host connects the 42 control ports, the MIDI input, the two
// outputs and the free-wheeling port; every `run` turns the control ports that changed into
// parameter events at the run's start and the MIDI input's events into events at their
// frames, and hands them with the run to synth_process, which cuts the pieces. A run renders
// in real time unless the host free-wheels (or leaves that port unconnected): then every
// change lands at the start of the run that carried it. State save and restore exchange the
// bank's bytes and the current program.
//
// Threads: make and free in LV2's instantiation class; connect and run on the audio thread;
// state save on any thread, restore in the instantiation class; an editor reached through
// instance-access runs on the host's user-interface thread through the synth's editor model.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_ports.h"
#include "facade/synth.h"

struct Lv2Urids {
  LV2_URID midi_event;
  LV2_URID atom_sequence;
  LV2_URID atom_chunk;
  LV2_URID atom_int;
  LV2_URID frame_time;
  LV2_URID state_bank;
  LV2_URID state_program;
  LV2_URID max_block;
  LV2_URID nominal_block;
};

// Events one run hands the synth at most (the ports' changes among them); a sequence with
// more is handed on in parts.
inline constexpr int32_t kLv2RunEvents = 4096;

struct Lv2Synth {
  Synth* synth;
  Lv2Urids urid;
  const float* params[kLv2ParamPorts];
  const float* freewheel;  // the host's free-wheeling flag; null when not connected
  const LV2_Atom_Sequence* midi;
  float* out[2];
  // Each control port's bits as last taken: only a change becomes a parameter change.
  float port_seen[kLv2ParamPorts];
  // Set by a state restore: the next run takes the ports as they are then, without applying
  // them. Hosts write a session's port values after restoring its state, and those may
  // predate edits made in the editor, which the restored bank holds.
  bool ports_follow_state;
  SynthEvent events[kLv2RunEvents];
  // What state save hands the host: the bank's bytes.
  unsigned char* state_copy;
};

// Null when the host gives no urid:map, a rate the engine refuses, or memory runs out.
Lv2Synth* lv2_synth_make(double rate, const LV2_Feature* const* features);
void lv2_synth_free(Lv2Synth* s);
void lv2_synth_connect(Lv2Synth& s, uint32_t port, void* data);
void lv2_synth_run(Lv2Synth& s, uint32_t frames);
// The host stops running the instance (a transport stop, a bypass, before a new activation):
// every note still held ends, so none hangs on when runs resume.
void lv2_synth_deactivate(Lv2Synth& s);

// Every parameter's current value into port_seen, after a program or state change: a port
// the host then sets to the same value changes nothing.
void lv2_synth_refresh_values(Lv2Synth& s);
