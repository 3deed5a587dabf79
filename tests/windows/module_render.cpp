/*
 * Acts as a small VST 2 host that loads a plug-in module and records what it produces in a bit
 * dump. For each sample rate it creates a fresh instance, steps through the bank, plays the same
 * MIDI script on each program and stores the sound with the displayed texts. The saved bank state
 * follows before the instance is closed. The module stays loaded across both rates and is unloaded
 * once no instance is left.
 */
#include "module_render.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bit_dump_format.h"
#include "vst2/vst2.h"
#include "platform/module_loader.h"

namespace {

constexpr float kRates[] = {44100.0f, 48000.0f};
constexpr int32_t kPrograms = 33;  // every program of the bank
constexpr int32_t kBlock = 200;

// The host callback has no other way to learn the rate under test, so this must be set before the
// entry point is called.
float g_rate = 44100.0f;

VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(g_rate);
    case audioMasterGetBlockSize: return kBlock;
    default: return 0;
  }
}

// Frames count from the start of the script, not of a block. The script must stay sorted by frame,
// because play_script walks it once with a single index.
struct HostEvent {
  int32_t frame;
  uint8_t status, data1, data2;
};

// Notes across the keyboard (note 0 and a note above the shared top tables too), the wheel,
// a bend up and back, pan and volume moves, a synth controller that recomputes, releases
// landing inside blocks and on block starts, then tails.
constexpr HostEvent kScript[] = {
    {0, 0x90, 45, 100},    {0, 0x90, 57, 80},     {13, 0x90, 64, 127},   {13, 0x90, 0, 90},
    {401, 0x90, 112, 50},  {1000, 0xB0, 1, 90},   {1500, 0xE0, 0, 96},   {2600, 0xE0, 0, 127},
    {3000, 0xE0, 0, 64},   {3200, 0xB0, 10, 20},  {4000, 0xB0, 7, 90},   {4400, 0xB0, 11, 100},
    {5000, 0xB0, 22, 100}, {5600, 0xB0, 10, 110}, {6000, 0xB0, 1, 0},    {8000, 0x80, 45, 0},
    {8000, 0x80, 57, 0},   {8199, 0x90, 64, 0},   {9000, 0x80, 0, 0},    {9400, 0x80, 112, 0},
    {9600, 0x90, 69, 64},  {11000, 0x80, 69, 0},  {15000, 0xB0, 10, 64}, {15000, 0xB0, 7, 127},
};
// Kept a multiple of kBlock, here 80 blocks of 200, since play_script renders whole blocks only.
// An event at or beyond this frame would not be sent.
constexpr int32_t kScriptFrames = 16000;
constexpr size_t kScriptLen = sizeof kScript / sizeof kScript[0];

VstIntPtr dispatch(AEffect* fx, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
  return fx->dispatcher(fx, op, index, value, ptr, opt);
}

// Replaces out with 32000 floats, left and right alternating for 16000 frames. The instance is not
// reset here, so whatever state it keeps carries into the next call.
void play_script(AEffect* fx, std::vector<float>& out) {
  std::vector<float> left(kBlock), right(kBlock), silent(kBlock, 0.0f);
  float* outputs[2] = {left.data(), right.data()};
  float* inputs[2] = {silent.data(), silent.data()};
  // Sized once for the whole script, so the pointers put in list.events stay valid while the
  // module uses them, even if all events fell in one block.
  std::vector<VstMidiEvent> midi(kScriptLen);
  // Same leading layout as the VST 2 event list, whose own array is declared with just two
  // entries, but with room for the whole script.
  struct {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[kScriptLen];
  } list{};
  out.clear();
  size_t next = 0;
  for (int32_t at = 0; at < kScriptFrames; at += kBlock) {
    int32_t n = 0;
    while (next < kScriptLen && kScript[next].frame < at + kBlock) {
      const HostEvent& e = kScript[next++];
      VstMidiEvent& m = midi[n];
      std::memset(&m, 0, sizeof m);
      m.type = kVstMidiType;
      m.byteSize = sizeof m;
      // Offsets are relative to the block: in the one starting at 8000, the event at 8199 gets
      // 199, its last frame, and those at 8000 get 0.
      m.deltaFrames = e.frame - at;
      m.midiData[0] = static_cast<char>(e.status);
      m.midiData[1] = static_cast<char>(e.data1);
      m.midiData[2] = static_cast<char>(e.data2);
      list.events[n] = reinterpret_cast<VstEvent*>(&m);
      ++n;
    }
    // Events go in before the processReplacing call for the block they belong to; a block without
    // events sends no list.
    if (n > 0) {
      list.numEvents = n;
      dispatch(fx, effProcessEvents, 0, 0, &list);
    }
    fx->processReplacing(fx, inputs, outputs, kBlock);
    for (int32_t i = 0; i < kBlock; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
}

// What the host shows of the current program: its name, and name, label and display text
// of every parameter, each formatted by the module's C library.
std::string program_texts(AEffect* fx) {
  std::string t;
  auto ask = [&](VstInt32 op, VstInt32 index) {
    // Zeroed for each request, so a call the module leaves unanswered adds empty text. The last
    // byte is cleared again afterwards to make sure the append ends inside the buffer.
    char buf[256] = {};
    dispatch(fx, op, index, 0, buf);
    buf[sizeof buf - 1] = 0;
    t += buf;
  };
  ask(effGetProgramName, 0);
  t += '\n';
  for (VstInt32 i = 0; i < fx->numParams; ++i) {
    ask(effGetParamName, i);
    t += '|';
    ask(effGetParamLabel, i);
    t += '|';
    ask(effGetParamDisplay, i);
    t += '\n';
  }
  return t;
}

}  // namespace

// False means the module did not load, lacks the entry point or gave no instance. Failed writes
// are not reported here; they show up when the writer is closed.
bool dump_module_sound(BitDumpWriter& w, const char* path) {
  char error[256] = "";
  LoadedModule m = module_load(path, error, sizeof error);
  if (!m.handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, error);
    return false;
  }
  auto entry = reinterpret_cast<VstPluginMainProc>(module_symbol(m, "VSTPluginMain"));
  bool ok = entry != nullptr;
  std::vector<float> sound;
  for (float rate : kRates) {
    if (!ok) break;
    g_rate = rate;
    AEffect* fx = entry(host_callback);
    if (!fx) {
      std::fprintf(stderr, "%s gives no plug-in\n", path);
      ok = false;
      break;
    }
    dispatch(fx, effOpen);
    // Rate and block size are set while processing is still off; effMainsChanged with 1 then turns
    // it on.
    dispatch(fx, effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(fx, effSetBlockSize, 0, kBlock);
    dispatch(fx, effMainsChanged, 0, 1);
    for (int32_t p = 0; p < kPrograms; ++p) {
      dispatch(fx, effSetProgram, 0, p);
      play_script(fx, sound);
      // The texts are read after the script has played, so they include any parameter changes its
      // controllers caused.
      w.text("module, " + std::to_string(static_cast<int>(rate)) + " Hz, program " + std::to_string(p) + ": texts",
             program_texts(fx));
      w.floats("module, " + std::to_string(static_cast<int>(rate)) + " Hz, program " + std::to_string(p) + ": sound",
               sound.data(), static_cast<int32_t>(sound.size()));
    }
    // The state a host saves with its song: the whole bank as the module hands it out.
    void* chunk = nullptr;
    // Index 0 asks for the whole bank rather than one program. The memory belongs to the plug-in,
    // so it is copied before effClose. Without a chunk an empty section is still written, which
    // keeps later sections aligned for the comparison.
    VstIntPtr size = dispatch(fx, effGetChunk, 0, 0, &chunk);
    std::string bank;
    if (chunk && size > 0) bank.assign(static_cast<const char*>(chunk), static_cast<size_t>(size));
    w.text("module, " + std::to_string(static_cast<int>(rate)) + " Hz: bank chunk", bank);
    dispatch(fx, effMainsChanged, 0, 0);
    // The instance is gone after this call, so fx must not be used again.
    dispatch(fx, effClose);
  }
  module_unload(m);
  return ok;
}
