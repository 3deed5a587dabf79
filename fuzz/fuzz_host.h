// What the plug-in fuzz targets share: one plug-in made as the module's entry point makes it
// (for a host that answers only its interface version), calls through the AEffect record,
// and the oracle every target applies: a renderer that traps on a sample that is not finite
// or out of any range a patch can reach, a tail that must not hold a constant offset, and
// derived filters whose coefficient sets must all be stable. The entry's own source cannot
// be linked here: it also defines `main` for old hosts, which the fuzzer driver owns.
//
// The plug-in runs at the lowest host rate and in short blocks: every table the engine
// builds is as long as the rate is high, and the builds of a patch change are most of an
// input's time. The event-list target moves to the other rates itself, the dear ones for a
// small share of its inputs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/synth_engine.h"
#include "vst2/vst2.h"
#include "framework/zin_gui.h"
#include "framework/zin_vst.h"
#include "synth/plugin_core.h"
#include "tone/filter_design.h"
#include "../tests/framework/event_list.h"

namespace fuzz {

inline constexpr float kStartRate = 1000.0f;
inline constexpr int32_t kStartBlock = 32;
// No patch reaches this: 16 voices at the largest levels and resonance, through chorus,
// echo and the saturation's linear continuation, stay orders of magnitude below it, while a
// recursion that has left its stable range passes it within a few blocks.
inline constexpr float kOutputLimit = 1.0e6f;

inline VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

inline VstIntPtr dispatch(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

// The bank and program the plug-in had when it was made, so that every input starts from
// the same state and a crash replays from its input alone.
struct Plugin {
  AEffect* effect = nullptr;
  std::vector<unsigned char> start_bank;
};

inline Plugin& plugin() {
  static Plugin p = [] {
    Plugin made;
    if (host_callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) __builtin_trap();
    auto* object = new zinVst(host_callback, editor_make);
    if (!object->usable()) __builtin_trap();
    made.effect = object->getAeffect();
    dispatch(made.effect, effOpen);
    dispatch(made.effect, effSetSampleRate, 0, 0, nullptr, kStartRate);
    dispatch(made.effect, effSetBlockSize, 0, kStartBlock);
    void* data = nullptr;
    const VstIntPtr n = dispatch(made.effect, effGetChunk, 0, 0, &data);
    if (n <= 0 || !data) __builtin_trap();
    const auto* bytes = static_cast<const unsigned char*>(data);
    made.start_bank.assign(bytes, bytes + n);
    dispatch(made.effect, effMainsChanged, 0, 1);
    return made;
  }();
  return p;
}

// MIDI channels the plug-in hears; play() uses only the first.
inline constexpr uint8_t kAllChannels = 16;

inline void silence(AEffect* e, uint8_t channels);

// Back to the start: suspended (no voices), the made bank, program 0, rate and block size
// as made, resumed. `channels`: how many MIDI channels the target's inputs can reach, the
// ones whose controllers and bend must be reset.
inline AEffect* fresh(uint8_t channels = 1) {
  Plugin& p = plugin();
  AEffect* e = p.effect;
  silence(e, channels);
  dispatch(e, effMainsChanged, 0, 0);
  // Each of these rebuilds derived state, so it is only done when the last input changed it.
  void* bank = nullptr;
  const VstIntPtr n = dispatch(e, effGetChunk, 0, 0, &bank);
  if (n != static_cast<VstIntPtr>(p.start_bank.size()) || std::memcmp(bank, p.start_bank.data(), p.start_bank.size()) != 0)
    dispatch(e, effSetChunk, 0, static_cast<VstIntPtr>(p.start_bank.size()), p.start_bank.data());
  const auto* object = static_cast<const zinVst*>(static_cast<AudioEffect*>(e->object));
  if (synth_editor_model(object->synth)->cur_program != 0) dispatch(e, effSetProgram, 0, 0);
  if (synth_editor_model(object->synth)->sample_rate != kStartRate) dispatch(e, effSetSampleRate, 0, 0, nullptr, kStartRate);
  if (synth_editor_model(object->synth)->block_size != kStartBlock) dispatch(e, effSetBlockSize, 0, kStartBlock);
  dispatch(e, effMainsChanged, 0, 1);
  return e;
}

// The engine that plays (the audio side's); the control side's engine designs the same
// coefficient sets and hands them over.
inline SynthEngine& player_of(AEffect* e) {
  return *synth_editor_model(static_cast<zinVst*>(static_cast<AudioEffect*>(e->object))->synth)->player;
}

// Every coefficient set of the global filters and of the voice filters has its poles inside
// the unit circle; a set on or beyond it holds a DC offset for ever or grows without bound.
inline void check_filters(AEffect* e) {
  const SynthEngine& s = player_of(e);
  auto check = [](const Filter& f) {
    for (int32_t k = 0; k < f.sets; ++k)
      if ((f.type == FLT_HPF || f.type == FLT_LPF) && !filter_set_stable(f, k)) __builtin_trap();
  };
  check(s.hpf);
  check(s.lpf);
  for (const Filter& f : s.vflt) check(f);
}

// Renders frames (output filled with a marker first) and traps on any sample that is not
// finite or beyond kOutputLimit. Returns whether the block held one constant value other
// than zero, in both channels.
inline bool render(AEffect* e, int32_t frames) {
  static std::vector<float> left, right;
  left.assign(static_cast<size_t>(frames), -7.0f);
  right.assign(static_cast<size_t>(frames), -7.0f);
  float* out[2] = {left.data(), right.data()};
  e->processReplacing(e, nullptr, out, frames);
  bool constant = frames > 1 && left[0] != 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    if (!(std::fabs(left[i]) <= kOutputLimit) || !(std::fabs(right[i]) <= kOutputLimit)) __builtin_trap();
    constant = constant && left[i] == left[0] && right[i] == right[0];
  }
  return constant;
}

// Once every voice has ended, the output decays: a stretch that stays on one value other
// than zero is an offset the output chain no longer removes.
inline void check_tail(AEffect* e) {
  const SynthEngine& s = player_of(e);
  for (const Voice& v : s.voice)
    if (v.state != VOICE_FREE) return;
  if (render(e, 32) && render(e, 32)) __builtin_trap();
}

// A chord held over two short blocks, a controller sweep on the way, then its release:
// every derived value of the current program is used at least once, and the oracle looks
// at the filters and the tail.
inline void play(AEffect* e) {
  EventList on;
  on.add(0, 0x90, 60, 100);
  on.add(3, 0x90, 21, 127);
  on.add(7, 0x90, 108, 1);
  on.add(11, 0xE0, 0x7F, 0x7F);
  on.add(17, 0xB0, 1, 127);
  dispatch(e, effProcessEvents, 0, 0, on.list());
  render(e, 16);
  render(e, 16);
  EventList off;
  off.add(0, 0x80, 60, 0);
  off.add(1, 0x80, 21, 0);
  off.add(2, 0x80, 108, 0);
  dispatch(e, effProcessEvents, 0, 0, off.list());
  render(e, 16);
  check_filters(e);
  check_tail(e);
}

// Ends every sound and resets the channels the previous input left, so that no voice
// carries over into the next input. A released voice would ring on for its release time
// (up to minutes), so the voices, filter states and delay lines are emptied as well: each
// input then starts from silence and a crash replays from its input alone.
inline void silence(AEffect* e, uint8_t channels) {
  dispatch(e, effMainsChanged, 0, 1);
  EventList all;
  for (uint8_t ch = 0; ch < channels; ++ch) {
    all.add(0, static_cast<uint8_t>(0xB0 | ch), 120, 0);
    all.add(0, static_cast<uint8_t>(0xB0 | ch), 121, 0);
    all.add(0, static_cast<uint8_t>(0xE0 | ch), 0, 0x40);
  }
  dispatch(e, effProcessEvents, 0, 0, all.list());
  render(e, 16);
  SynthEngine& s = player_of(e);
  for (Voice& v : s.voice) {
    v.state = VOICE_FREE;
    v.note = 0;
    v.count = 0;
  }
  for (Filter& f : s.vflt) filter_clear(f);
  filter_clear(s.hpf);
  filter_clear(s.lpf);
  if (s.chorus.buf != nullptr) std::fill(s.chorus.buf.get(), s.chorus.buf.get() + s.chorus.buf_len, 0.0f);
  if (s.echo.buf != nullptr) std::fill(s.echo.buf.get(), s.echo.buf.get() + s.echo.len, 0.0f);
}

}  // namespace fuzz
