/*
 * Implements the synth operations with a recorder, so that framework tests can see which calls
 * arrive, in what order and at which frame. core_setup describes the synth and hangs a TestEngine
 * on the core, the other operations find it through test_engine_of, and core_release deletes it.
 * Rendering advances a frame counter that stamps each midi call. Midi, render and prepare calls
 * also mark themselves as running, which exposes a preparation that overlaps the audio side.
 */
#include "test_engine.h"

#include <cstdio>
#include <cstring>

#include "synth/plugin_core.h"
#include "synth/synth_api.h"

bool test_engine_declares_editor = true;
bool test_engine_makes_engine = true;
// The fixture's SetUp does not reset this one, so a test that changes it has to put it back.
uint8_t test_engine_channels = 2;

namespace {

// Two texts for each parameter, 84 entries in all. The first four are given and the rest are null
// pointers.
const char* const kParamTexts[2 * kTestParams] = {"Level", "[%]", "Type", ""};

const NameTable kNames = {"zin047(Halvern)", "Quillonia", "Halvern", kParamTexts};

// Marks one side as inside and counts it when the other side is inside too.
struct Inside {
  // The own mark goes up before the other is read. With two sides entering at once, at least one
  // then sees the other; reading first could let both miss it.
  Inside(std::atomic<int32_t>& mine, std::atomic<int32_t>& other, std::atomic<int32_t>& overlaps) : mine_(mine) {
    mine_.fetch_add(1);
    if (other.load() != 0) overlaps.fetch_add(1);
  }
  ~Inside() { mine_.fetch_sub(1); }
  std::atomic<int32_t>& mine_;
};

}  // namespace

// The core holds the engine under an opaque type, and this cast is the one way back to the
// recorder. A null engine is not checked for here.
TestEngine& test_engine_of(PluginCore& core) { return *reinterpret_cast<TestEngine*>(core.engine); }

void core_setup(PluginCore& core) {
  if (test_engine_declares_editor) core.id.features |= 4;
  core.id.names = &kNames;
  core.id.vendor_version = 203;
  core.id.program_count = kTestPrograms;
  core.id.param_count = kTestParams;
  core.id.unique_id = ('k' << 24) | ('q' << 16) | ('z' << 8) | 'd';
  core.id.num_inputs = test_engine_channels;
  core.id.num_outputs = test_engine_channels;
  core.id.is_synth = 1;
  core.id.chunks = 1;
  core.id.gui_width = 664;
  core.id.gui_height = 410;
  core.id.gui_scale = 1.0f;
  core.channels[0].bend_range = 2.0f;
  // Leaves core.engine unset, which is how tests get a plug-in whose engine could not be made.
  if (!test_engine_makes_engine) return;
  // The parentheses matter: they zero the counters, parameters and frame position, which have no
  // initialisers of their own.
  auto* e = new TestEngine();
  e->record = true;
  for (int i = 0; i < kTestPrograms; ++i) {
    Patch& p = e->bank[i];
    // Clearing comes first, as it would wipe the header stamped next. The gain equals the slot
    // number, so each program can be told apart.
    std::memset(&p, 0, sizeof p);
    patch_stamp_header(p);
    std::snprintf(p.name, sizeof p.name, "Prog %d", i);
    p.gain = static_cast<uint8_t>(i);
  }
  core.engine = reinterpret_cast<SynthEngine*>(e);
}

// Deleted under its real type so that the vectors inside are freed too. A core without an engine
// passes a null pointer, which delete accepts.
void core_release(PluginCore& core) {
  delete reinterpret_cast<TestEngine*>(core.engine);
  core.engine = nullptr;
}

void core_prepare(PluginCore& core, float rate, int32_t block_size) {
  TestEngine& e = test_engine_of(core);
  // Takes the opposite side from the midi and render calls, so either one running now is counted
  // as an overlap.
  Inside inside(e.in_patch_change, e.in_engine_call, e.overlaps);
  e.prepares.push_back({rate, block_size, core.sample_rate});
}

int32_t core_midi(PluginCore& core, uint8_t status, int16_t data1, int16_t data2) {
  TestEngine& e = test_engine_of(core);
  Inside inside(e.in_engine_call, e.in_patch_change, e.overlaps);
  e.sink = static_cast<float>(e.frames_rendered);  // the audio side's own state only
  // Midi calls do not move the frame position, so several between two pieces carry the same frame.
  if (e.record) e.midi.push_back({status, data1, data2, e.frames_rendered});
  return e.render_bits;
}

int32_t core_render(PluginCore& core, float**, float** outputs, int32_t frames) {
  TestEngine& e = test_engine_of(core);
  Inside inside(e.in_engine_call, e.in_patch_change, e.overlaps);
  e.sink = static_cast<float>(e.frames_rendered);
  for (int c = 0; c < core.id.num_outputs; ++c)
    for (int32_t i = 0; i < frames; ++i) outputs[c][i] = kRenderedSample;
  // Advanced after the samples are written and even when recording is off, so the next midi call
  // is stamped with the start of the following piece.
  e.frames_rendered += frames;
  if (e.record) e.pieces.push_back(frames);
  return e.render_bits;
}

void core_select_program(PluginCore& core, int32_t index) {
  TestEngine& e = test_engine_of(core);
  e.current = index;
  // Selecting a program alters its record, so a test can see that the bank changed: slot 3 goes
  // from gain 3 to 4.
  e.bank[index].gain = static_cast<uint8_t>(e.bank[index].gain + 1);
  if (e.record) e.selected.push_back(index);
}

void core_set_param(PluginCore& core, int32_t index, float value) {
  TestEngine& e = test_engine_of(core);
  e.params[index] = value;
  // Mirrors the parameter into the current program, so that 0.5 appears there as gain 50.
  e.bank[e.current].gain = static_cast<uint8_t>(value * 100.0f);
  ++e.set_param_calls;
}

float core_get_param(PluginCore& core, int32_t index, char* text) {
  TestEngine& e = test_engine_of(core);
  ++e.get_param_calls;
  // The caller's buffer must hold 44 bytes; longer text is cut and still terminated.
  // "v3=0.500-long-text" takes 18 characters.
  std::snprintf(text, 44, "v%d=%.3f-long-text", index, static_cast<double>(e.params[index]));
  return e.params[index];
}

void core_take_controllers(PluginCore&) {}

Patch* core_bank(PluginCore& core) { return core.engine ? test_engine_of(core).bank : nullptr; }

Patch* core_current_patch(PluginCore& core) {
  TestEngine& e = test_engine_of(core);
  return &e.bank[e.current];
}

void core_state_loaded(PluginCore& core) {
  TestEngine& e = test_engine_of(core);
  // Leaves a visible mark on the current program, so it must run after the loaded bank is in place
  // to show there.
  e.bank[e.current].gain = static_cast<uint8_t>(e.bank[e.current].gain + 1);
  ++e.state_loaded_calls;
}

void core_defer_begin(PluginCore&) {}
void core_defer_end(PluginCore&) {}
