// The host side of LV2, through lilv: finds a plug-in by its bundle folder or its URI,
// makes one instance at a rate and longest block, connects every port, and drives it as a
// DAW does: MIDI into its atom input stamped with frames, runs of audio out, presets and
// state through lilv. Used by the halvern tool and the tests. Not plug-in code: it
// allocates like any program.
//
// Order of use: lv2_open, then any of presets, state and control values, lv2_send_midi and
// lv2_process block by block, lv2_close.
//
// The host offers LV2's worker (work:schedule). By default it runs the plug-in's work inside
// schedule_work, as offline hosts do, so whatever a run schedules is done before the run
// goes on; a deferred worker keeps the messages until lv2_do_work (any one thread beside the
// run's), as a live host's worker thread does; or the host offers none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

#include "host/hosted_plugin.h"

struct Lv2World;  // lilv's world, the plug-in and its instance

struct Lv2PortInfo {
  uint32_t index;
  std::string symbol;
  std::string name;
  std::string kind;  // "control in", "control out", "audio in", "audio out", "atom in", ...
  float minimum, maximum, fallback;  // the control range and default (0 when not given)
};

struct Lv2Preset {
  std::string uri;
  std::string label;
};

enum class Lv2Worker { synchronous, deferred, none };

struct Lv2Hosted {
  Lv2Worker worker = Lv2Worker::synchronous;  // set before lv2_open
  std::unique_ptr<Lv2World> world;
  std::string error;           // why the last call failed
  std::string uri;             // the plug-in's URI
  std::string name;
  std::string class_label;     // e.g. "Instrument Plugin"
  std::string author;
  std::string bundle;          // the bundle's URI
  std::vector<Lv2PortInfo> ports;
  std::vector<Lv2Preset> presets;  // sorted by URI
  std::vector<float> controls;     // one value per port index (control ports are connected here)
  int outputs = 0;                 // audio outputs, in port order
  int inputs = 0;                  // audio inputs (fed silence)
  float sample_rate = 44100.0f;
  int32_t block_size = 512;

  Lv2Hosted();
  ~Lv2Hosted();
  Lv2Hosted(const Lv2Hosted&) = delete;
  Lv2Hosted& operator=(const Lv2Hosted&) = delete;
};

// True when `what` names an LV2 plug-in rather than a module file: a folder ending in
// ".lv2" (with or without a final slash) or a URI (a scheme followed by ':').
bool lv2_names_plugin(const std::string& what);

// Loads the plug-in at `what` (a bundle folder, whose first plug-in is taken, or a URI
// searched along LV2_PATH) and instantiates it at rate, announcing block as its longest
// and nominal run. False, with `error` set and nothing left open, when it cannot be found,
// needs a feature this host lacks, has a port this host cannot connect, or refuses to start.
bool lv2_open(Lv2Hosted& h, const std::string& what, float rate, int32_t block);
void lv2_close(Lv2Hosted& h);

// Queues MIDI for the next run (delta: frames from its first frame).
void lv2_send_midi(Lv2Hosted& h, const HostMidi* events, size_t count);
// Replaces what the next run's atom input holds by these bytes (an atom, header included),
// for tests that hand a plug-in malformed sequences.
void lv2_set_atom_input(Lv2Hosted& h, const void* atom, size_t size);
// Runs frames (at most the block given to lv2_open) into outputs (h.outputs channels).
void lv2_process(Lv2Hosted& h, float** outputs, int32_t frames);

// Deferred worker: runs the plug-in's work for every message its runs scheduled so far. Its
// responses reach the plug-in after the next run.
void lv2_do_work(Lv2Hosted& h);

// Deactivates and activates the instance again, as a host does around a transport stop.
void lv2_restart(Lv2Hosted& h);

// Applies preset i (index into h.presets): its port values and its state. False if out of
// range or the preset cannot be read.
bool lv2_apply_preset(Lv2Hosted& h, size_t i);

// A snapshot of the instance (properties and control values) and its restore, as a host
// saves and reopens a session. The snapshot stays valid after lv2_close.
struct Lv2Snapshot;
std::shared_ptr<Lv2Snapshot> lv2_save_state(Lv2Hosted& h);
bool lv2_restore_state(Lv2Hosted& h, const Lv2Snapshot& state);

// The URID the host's map gives uri (the same map the plug-in sees).
uint32_t lv2_urid(Lv2Hosted& h, const char* uri);
// The instance's own handle and extension data, for tests that call an interface directly.
void* lv2_instance_handle(Lv2Hosted& h);
const void* lv2_extension_data(Lv2Hosted& h, const char* uri);
// The features the instance was made with (for interfaces that take them).
const LV2_Feature* const* lv2_features(Lv2Hosted& h);
