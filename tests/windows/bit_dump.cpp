// Same bits on every system: this program is built for Linux and for Windows, and each build
// writes the synth's derived numbers and its sound for a fixed script of events into one
// file. scripts/test-windows.sh compares the Linux file with the file the Windows build
// writes under Wine; any difference is a portability fault (a C library call whose last bit
// differs, fused multiply-add, x87 arithmetic, uninitialised memory, printf rounding).
//
//   halvern_bitdump OUT [MODULE]       write the dump; the module's sound is dumped too
//                                      (by default the Halvern module of the same build)
//   halvern_bitdump --compare A B      name every section that differs, exit 1 if any does
//
// The dump is a sequence of named sections, each a flat array of 32-bit values, so that a
// comparison can say which table, coefficient set or rendered program first went apart.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bit_dump_format.h"
#include "engine/synth_engine.h"
#include "synth/plugin_core.h"
#include "synth/synth_api.h"
#include "module_render.h"
#include "tone/exact_math.h"

namespace {

// Programs whose tables and sound are dumped: the start slot, then a spread of the factory
// presets (every fourth slot and the last), so that each wave-form type and both
// oversampling modes appear.
constexpr int32_t kPrograms[] = {0, 1, 4, 8, 12, 16, 20, 24, 28, 32};
constexpr float kRates[] = {44100.0f, 48000.0f};
constexpr int32_t kBlock = 256;

void dump_math(BitDumpWriter& w) {
  // The arguments the synth gives these functions: wave phases and filter angles within a
  // few turns, arctangents of the saturation range, note and bend exponents.
  constexpr int kSteps = 1 << 16;
  std::vector<float> v(kSteps);
  for (int i = 0; i < kSteps; ++i) v[i] = exact_sinf(-8.0f + 16.0f * static_cast<float>(i) / kSteps);
  w.floats("exact_sinf [-8, 8)", v.data(), kSteps);
  for (int i = 0; i < kSteps; ++i) v[i] = exact_cosf(-8.0f + 16.0f * static_cast<float>(i) / kSteps);
  w.floats("exact_cosf [-8, 8)", v.data(), kSteps);
  for (int i = 0; i < kSteps; ++i) v[i] = exact_atanf(-4.0f + 8.0f * static_cast<float>(i) / kSteps);
  w.floats("exact_atanf [-4, 4)", v.data(), kSteps);
  for (int i = 0; i < kSteps; ++i) v[i] = exact_exp2f(-8.0f + 16.0f * static_cast<float>(i) / kSteps);
  w.floats("exact_exp2f [-8, 8)", v.data(), kSteps);
}

void dump_filter(BitDumpWriter& w, const std::string& at, const char* name, const Filter& f) {
  std::vector<float> c;
  for (int32_t s = 0; s < f.sets; ++s) {
    c.insert(c.end(), {f.b0[s], f.b1[s], f.b2[s], f.a1[s], f.a2[s]});
  }
  c.insert(c.end(), {f.freq, f.q});
  w.floats(at + name, c.data(), static_cast<int32_t>(c.size()));
}

void dump_engine(BitDumpWriter& w, const std::string& at, const SynthEngine& e) {
  w.floats(at + "note_freq", e.note_freq, kNotes);
  w.ints(at + "tbl_len", e.tbl_len, kNotes);
  w.floats(at + "tbl_inc", e.tbl_inc, kNotes);
  if (e.store_main) w.floats(at + "store_main", e.store_main.get(), e.store_len);
  if (e.store_mod) w.floats(at + "store_mod", e.store_mod.get(), e.store_len);
  if (e.store_lfo) w.floats(at + "store_lfo", e.store_lfo.get(), e.store_len);
  if (e.sat.table) w.floats(at + "sat.table", e.sat.table.get(), e.sat.size);
  if (e.curve) w.floats(at + "curve", e.curve.get(), e.curve_len);
  dump_filter(w, at, "hpf", e.hpf);
  dump_filter(w, at, "lpf", e.lpf);
  dump_filter(w, at, "vflt[0]", e.vflt[0]);
  const float levels[] = {e.rate,         e.main_lvl,    e.sub_lvl,        e.sub_ratio,
                          e.lfo_step,     e.mod_depth,   e.lfo_to_amp,     e.lfo_to_pitch,
                          e.lfo_to_flt,   e.voice[0].us_per_smp,
                          e.chorus.phase_step, e.chorus.rate_hz, e.chorus.base, e.chorus.depth,
                          e.chorus.wet,   e.chorus.feedback, e.echo.time_ms, e.echo.level,
                          e.echo.feedback};
  w.floats(at + "levels", levels, static_cast<int32_t>(sizeof levels / sizeof levels[0]));
  const int32_t lengths[] = {e.store_len, e.curve_len, e.chorus.span, e.chorus.offset,
                             e.chorus.buf_len, e.echo.len};
  w.ints(at + "lengths", lengths, static_cast<int32_t>(sizeof lengths / sizeof lengths[0]));
}

// One fixed script per program: a chord with a low note, note 0 and a high note, the
// modulation wheel moving, a filter controller, then the releases and their tails.
struct ScriptEvent {
  int32_t frame;
  uint8_t status, data1, data2;
};
constexpr ScriptEvent kScript[] = {
    {0, 0x90, 48, 100},     {0, 0x90, 60, 90},     {0, 0x90, 64, 70},    {0, 0x90, 67, 127},
    {300, 0x90, 0, 80},     {700, 0x90, 115, 60},  {2000, 0xB0, 1, 64},  {4000, 0xB0, 1, 127},
    {5000, 0xB0, 21, 90},   {9000, 0xB0, 1, 0},    {14000, 0x80, 48, 0}, {14000, 0x80, 60, 0},
    {16000, 0x80, 64, 64},  {16001, 0x80, 67, 0},  {18000, 0x80, 0, 0},  {18500, 0x80, 115, 0},
};
constexpr int32_t kScriptFrames = 26000;

void render_script(PluginCore& core, std::vector<float>& out) {
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  std::vector<float> silent(kBlock, 0.0f);
  float* inputs[2] = {silent.data(), silent.data()};
  out.clear();
  size_t next = 0;
  for (int32_t at = 0; at < kScriptFrames;) {
    while (next < sizeof kScript / sizeof kScript[0] && kScript[next].frame <= at) {
      const ScriptEvent& ev = kScript[next++];
      core_midi(core, ev.status, ev.data1, ev.data2);
    }
    int32_t end = at + kBlock;
    if (next < sizeof kScript / sizeof kScript[0] && kScript[next].frame < end) end = kScript[next].frame;
    if (end > kScriptFrames) end = kScriptFrames;
    int32_t n = end - at;
    core_render(core, inputs, outputs, n);
    for (int32_t i = 0; i < n; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
    at = end;
  }
  // Silence the voices so the next program starts from the same kind of state.
  core_midi(core, 0xB0, 123, 0);
}

int write_dump(const char* path, const char* module) {
  BitDumpWriter w;
  if (!w.open(path)) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  dump_math(w);

  static char module_path[kModulePathLen] = "";
  PluginCore core{};
  core.sample_rate = kRates[0];
  core.block_size = kBlock;
  core.module_path = module_path;
  for (ChannelState& c : core.channels) channel_state_reset(c);
  core_setup(core);
  if (!core.engine) {
    std::fprintf(stderr, "core_setup made no engine\n");
    return 2;
  }
  std::vector<float> sound;
  for (float rate : kRates) {
    core.sample_rate = rate;
    core_prepare(core, rate, kBlock);
    for (int32_t p : kPrograms) {
      core_select_program(core, p);
      std::string at = std::to_string(static_cast<int>(rate)) + " Hz, program " + std::to_string(p) + ": ";
      dump_engine(w, at, *core.engine);
      render_script(core, sound);
      w.floats(at + "sound", sound.data(), static_cast<int32_t>(sound.size()));
    }
  }
  core_release(core);
  bool sounded = !module || dump_module_sound(w, module);
  return w.close() && sounded ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return bit_dump_compare(argv[2], argv[3]);
#ifdef HALVERN_MODULE_PATH
  const char* module = HALVERN_MODULE_PATH;
#else
  const char* module = nullptr;
#endif
  if (argc == 2) return write_dump(argv[1], module);
  if (argc == 3) return write_dump(argv[1], argv[2]);
  std::fprintf(stderr, "usage: halvern_bitdump OUT [MODULE] | --compare A B\n");
  return 2;
}
