// One LV2 instance of the synth: the same PluginCore, synth calls and exclusion as the VST 2
// plug-in object, behind LV2's ports instead of the VST 2 host record.
//
// How the pieces meet: the host connects the 42 control ports, the MIDI input and the two
// outputs; every `run` first hands changed control ports on as parameter changes (to the
// host's worker when it offers one, lv2_worker.h; otherwise made in the run), then renders
// the run in pieces cut at the MIDI events' frames and at block_size, applying each event to the channel states and the engine between pieces, exactly as the VST 2
// module does with its event queue. State save and restore exchange the bank's bytes.
//
// Threads: make and free in LV2's instantiation class; connect and run on the audio thread;
// state save on any thread, restore in the instantiation class; an editor reached through
// instance-access runs on the host's user-interface thread and takes the control lock for
// every patch change, as it does inside the VST 2 module; so does the host's worker. Changes
// made under that lock reach the audio side through the hand-over. Without a worker, a run
// that finds the lock taken leaves its port changes for a later run rather than wait.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/lv2_ports.h"
#include "synth/exclusion.h"
#include "synth/plugin_core.h"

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

struct Lv2Synth {
  PluginCore core;
  Exclusion exclusion;
  Lv2Urids urid;
  const float* params[kLv2ParamPorts];
  const LV2_Atom_Sequence* midi;
  // The host's work:schedule; null when it offers none.
  const LV2_Worker_Schedule* schedule;
  float* out[2];
  // Each control port's bits as last taken (or handed to the worker): only a change becomes
  // a parameter change.
  float port_seen[kLv2ParamPorts];
  // Set by a state restore: the next run takes the ports as they are then, without applying
  // them. Hosts write a session's port values after restoring its state, and those may
  // predate edits made in the editor, which the restored bank holds.
  bool ports_follow_state;
  // State restores so far. A port change still waiting for the worker when a restore comes
  // carries the count from before it and is dropped: the restored bank holds the patch.
  uint32_t restores;
  // What state save hands the host: the bank copied with the audio side shut out.
  unsigned char* state_copy;
};

// Null when the host gives no urid:map, a rate the engine refuses, or memory runs out.
Lv2Synth* lv2_synth_make(double rate, const LV2_Feature* const* features);
void lv2_synth_free(Lv2Synth* s);
void lv2_synth_connect(Lv2Synth& s, uint32_t port, void* data);
void lv2_synth_run(Lv2Synth& s, uint32_t frames);
// The first step of a run: each control port whose value changed becomes a parameter change,
// handed to the host's worker when there is one.
void lv2_apply_port_changes(Lv2Synth& s);
// One control port's new value as a parameter change, control lock held. A value the
// parameter already has changes nothing: the editor's own edits come back this way once
// the host has taken them.
void lv2_take_port_value(Lv2Synth& s, uint32_t index, float v);
// The host stops running the instance (a transport stop, a bypass, before a new activation):
// every note still held ends, so none hangs on when runs resume.
void lv2_synth_deactivate(Lv2Synth& s);

// Every parameter's current value into param_values and port_seen, after a program or
// state change: a port the host then sets to the same value changes nothing.
void lv2_synth_refresh_values(Lv2Synth& s);
