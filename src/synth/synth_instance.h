// What stands behind the opaque Synth of synth.h: the record the synth's parts share (the
// PluginCore with both engines and their hand-over), the preparation's exclusion, the
// control side, and the facts a front end reads.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "synth/control_side.h"
#include "synth/exclusion.h"
#include "synth/plugin_core.h"
#include "facade/synth.h"

struct Synth {
  PluginCore core;
  Exclusion exclusion;
  ControlSide control;
  SynthInfo info;
  std::unique_ptr<float[]> values;  // what core.param_values points at
  // The thread that processes, and whether its last block was real time: changes it asks
  // for then go to the control thread instead of being made on it.
  std::atomic<std::thread::id> audio_thread{};
  std::atomic<bool> realtime{false};
};

// The caller is the audio thread of a real-time block, whose changes the control thread makes.
inline bool hands_off(const Synth& s) {
  return s.control.running && s.realtime.load(std::memory_order_relaxed) &&
         s.audio_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
