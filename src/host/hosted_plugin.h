// The host side of the VST 2.4 interface: loads a plug-in module, makes one plug-in from it
// and drives it as a DAW does. Used by the halvern tool, the end-to-end tests and the
// renderer. Not plug-in code: it may allocate and throw like any program.
//
// Order of use: hosted_open, then (optionally) set rate and block size, hosted_resume,
// send MIDI and process blocks, hosted_suspend, hosted_close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vst2/vst2.h"
#include "platform/module_loader.h"

// One MIDI message for send_midi.
struct HostMidi {
  int32_t delta;     // frames from the next block's first frame
  uint8_t bytes[3];  // status, data 1, data 2
};

struct HostedPlugin {
  LoadedModule module{nullptr};
  AEffect* effect = nullptr;
  std::string error;             // why the last open failed
  float sample_rate = 44100.0f;  // what the host callback answers
  int32_t block_size = 1024;
  // Whether the host renders in real time (a live player, a benchmark of one) or offline, as
  // halvern render does: what audioMasterGetCurrentProcessLevel answers.
  bool realtime = false;
  // Whether the plug-in is on (resumed): a suspend goes only to a plug-in that is on, once,
  // since some plug-ins check that their on/off calls come in pairs.
  bool resumed = false;
  // Storage of the last event list: the plug-in may look at it until the next block.
  std::vector<VstMidiEvent> midi_events;
  std::vector<unsigned char> event_list;
};

// Loads the module at path and makes a plug-in from its entry (VSTPluginMain, else main).
// False, with `error` set and nothing left loaded, when the file is no module, has no entry,
// gives no plug-in, or the plug-in is not a VST 2.4 instrument.
bool hosted_open(HostedPlugin& h, const std::string& path);
// Suspends the plug-in if it is on, closes it (effClose destroys it) and unloads the module.
void hosted_close(HostedPlugin& h);

VstIntPtr hosted_dispatch(HostedPlugin& h, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f);
void hosted_set_rate(HostedPlugin& h, float rate);
void hosted_set_block_size(HostedPlugin& h, int32_t frames);
// Each sends effMainsChanged only when it changes the state: a resumed plug-in is not
// resumed again, and one that is off is not suspended.
void hosted_resume(HostedPlugin& h);
void hosted_suspend(HostedPlugin& h);

void hosted_set_param(HostedPlugin& h, int32_t index, float value);
float hosted_get_param(HostedPlugin& h, int32_t index);
std::string hosted_param_name(HostedPlugin& h, int32_t index);
std::string hosted_param_label(HostedPlugin& h, int32_t index);
std::string hosted_param_display(HostedPlugin& h, int32_t index);
std::string hosted_program_name(HostedPlugin& h, int32_t index);  // by index, category 0
std::string hosted_effect_name(HostedPlugin& h);
std::string hosted_vendor(HostedPlugin& h);
std::string hosted_product(HostedPlugin& h);
VstIntPtr hosted_can_do(HostedPlugin& h, const char* text);

// Returns the plug-in's answer (1 taken, 0 refused).
VstIntPtr hosted_send_midi(HostedPlugin& h, const HostMidi* events, size_t count);
// Renders frames into outputs (numOutputs channels); inputs may be null.
void hosted_process(HostedPlugin& h, float** inputs, float** outputs, int32_t frames);

// A copy of the plug-in's state: one program (preset) or the bank.
std::vector<unsigned char> hosted_get_chunk(HostedPlugin& h, bool preset);
VstIntPtr hosted_set_chunk(HostedPlugin& h, const void* data, size_t size, bool preset);
