// The renderer's one seam to a plug-in: open "an instrument" from a module path, set it up
// (rate, block size, program, preset, patch), switch it on and off, send it MIDI and ask
// it for audio. Only this file and its .cpp know the plug-in's format (VST 2.4 through
// src/host, and on Linux LV2 through lilv, for a bundle folder NAME.lv2 or a URI); another
// format is another member here and another branch in instrument.cpp, and nothing in the
// render loop changes.
//
// Threads: each instrument is driven by one thread at a time; several may render at once.
// Opening and closing are serialised across threads, because a module's entry point and
// its shut-down are not promised to be safe against one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/hosted_plugin.h"
#include "host/lv2_plugin.h"

struct Patch;
struct PresetFile;

struct InstrumentSetup {
  int32_t rate = 44100;
  int32_t block = 512;
  std::string program;                // empty: the plug-in's own start program
  const PresetFile* preset = nullptr;  // .fxp into the program, .fxb into the bank
  std::string preset_path;            // for messages
  const Patch* patch = nullptr;        // a Halvern patch file into the current program
  std::string patch_path;
};

struct Instrument {
  HostedPlugin vst;
  Lv2Hosted lv2;    // open instead of vst when the instrument is an LV2 plug-in
  int inputs = 0;
  int outputs = 0;
};

// Loads the module at `path` and sets it up while it is off. False with `error` set, and
// nothing left open, when the module or any part of the setup is refused.
bool instrument_open(Instrument& in, const std::string& path, const InstrumentSetup& setup, std::string& error);
void instrument_start(Instrument& in);  // on, once
void instrument_stop(Instrument& in);   // off, once, only if on
void instrument_send(Instrument& in, const HostMidi* events, size_t count);
// Renders `frames` into `outputs` channels; `inputs` are silent buffers for its inputs.
void instrument_process(Instrument& in, float** inputs, float** outputs, int32_t frames);
void instrument_close(Instrument& in);
