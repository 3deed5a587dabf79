/*
 * Plays a list of events and parameter changes through the VST 2 module or the LV2 plug-in and
 * returns the stereo result. Both go through one block loop and differ only in the callbacks that
 * send MIDI, process audio and set a value, so block boundaries and event offsets are the same on
 * both sides. The other functions open the installed bundle, supply a test phrase, and compare or
 * measure results.
 */
#include "lv2_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <cstring>

#include "lv2/lv2_uris.h"

namespace {

template <typename Send, typename Process, typename Set>
Stereo render_blocks(const Play& play, Send send, Process process, Set set) {
  const auto frames = static_cast<size_t>(play.frames);
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  size_t next = 0;
  for (int64_t pos = 0; pos < play.frames; pos += play.block) {
    // The last block may be short: 11025 frames in blocks of 256 end with one of 17.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(play.block, play.frames - pos));
    // Only a change stamped exactly on a block's first frame is applied; with blocks of 256, one
    // at frame 100 would be passed over.
    for (const ParamChange& c : play.params)
      if (c.at == pos) set(c.index, c.value);
    std::vector<HostMidi> midi;
    // The position in the list carries over between blocks, so events must be sorted by frame.
    // With blocks of 256, an event at 300 goes out with the second block at offset 44.
    while (next < play.events.size() && play.events[next].at < pos + n) {
      const SongEvent& e = play.events[next++];
      midi.push_back({static_cast<int32_t>(e.at - pos), {e.status, e.d1, e.d2}});
    }
    if (!midi.empty()) send(midi);
    float* outs[2] = {out.left.data() + pos, out.right.data() + pos};
    process(outs, n);
  }
  return out;
}

}  // namespace

Stereo render_vst(float rate, int32_t program, const Play& play) {
  HostedPlugin h;
  // The empty result makes same_bits fail, even against another empty one.
  if (!hosted_open(h, HALVERN_MODULE_PATH)) return {};
  hosted_set_rate(h, rate);
  hosted_set_block_size(h, play.block);
  if (program >= 0) hosted_dispatch(h, effSetProgram, 0, program);
  hosted_resume(h);
  Stereo s = render_blocks(
      play, [&](const std::vector<HostMidi>& m) { hosted_send_midi(h, m.data(), m.size()); },
      [&](float** outs, int32_t n) { hosted_process(h, nullptr, outs, n); },
      [&](int32_t i, float v) { hosted_set_param(h, i, v); });
  hosted_close(h);
  return s;
}

Stereo render_lv2(Lv2Hosted& h, const Play& play) {
  // The caller keeps the instance open, so a second call continues from the sound and control
  // values the first one left.
  return render_blocks(
      play, [&](const std::vector<HostMidi>& m) { lv2_send_midi(h, m.data(), m.size()); },
      [&](float** outs, int32_t n) { lv2_process(h, outs, n); },
      [&](int32_t i, float v) { h.controls[static_cast<size_t>(i)] = v; });
}

void use_installed_bundle() {
  setenv("LV2_PATH", HALVERN_TEST_LV2_PATH, 1);
  // Held for the whole process, as a DAW keeps plug-in binaries: unloading it between
  // instances would unload the drawing libraries under their own start-up allocations.
  static void* const held = dlopen(HALVERN_TEST_LV2_BINARY, RTLD_NOW | RTLD_NODELETE);
  (void)held;
}

bool open_installed(Lv2Hosted& h, float rate, int32_t block) {
  // The path must be set before lv2_open, which searches it for the URI.
  use_installed_bundle();
  return lv2_open(h, HALVERN_LV2_URI, rate, block);
}

std::vector<SongEvent> phrase(float rate) {
  // The 3 extra frames move events off round positions: half a second at 44100 Hz becomes 22053,
  // offset 37 in a block of 256.
  const auto at = [rate](double seconds) { return static_cast<int64_t>(seconds * rate) + 3; };
  std::vector<SongEvent> e = {
      {0, 0xB0, 7, 100},       {0, 0x90, 60, 100},      {0, 0x90, 64, 90},       {at(0.01), 0x90, 67, 80},
      {at(0.2), 0xE0, 0, 80},  {at(0.3), 0xB0, 10, 20}, {at(0.35), 0xB0, 21, 90}, {at(0.4), 0x80, 64, 0},
      {at(0.5), 0x90, 72, 127}, {at(0.5), 0xB0, 1, 90},  {at(0.6), 0xE0, 0, 64},  {at(0.7), 0x91, 48, 70},
      {at(0.8), 0xB0, 24, 30}, {at(0.9), 0x80, 60, 0},  {at(1.0), 0x80, 67, 0},  {at(1.1), 0x81, 48, 0},
      {at(1.2), 0x90, 76, 60}, {at(1.3), 0xB0, 123, 0}, {at(1.5), 0x90, 55, 100}, {at(1.7), 0x80, 55, 0},
  };
  std::stable_sort(e.begin(), e.end(), [](const SongEvent& a, const SongEvent& b) { return a.at < b.at; });
  return e;
}

bool same_bits(const Stereo& a, const Stereo& b) {
  // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, so callers that care about NaN
  // check finite as well.
  return a.left.size() == b.left.size() && !a.left.empty() &&
         std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

float peak(const Stereo& s) {
  // A NaN sample leaves p as it was, because std::max keeps its first argument when the comparison
  // is false.
  float p = 0.0f;
  for (float x : s.left) p = std::max(p, std::fabs(x));
  for (float x : s.right) p = std::max(p, std::fabs(x));
  return p;
}

bool finite(const Stereo& s) {
  return std::all_of(s.left.begin(), s.left.end(), [](float x) { return std::isfinite(x); }) &&
         std::all_of(s.right.begin(), s.right.end(), [](float x) { return std::isfinite(x); });
}
