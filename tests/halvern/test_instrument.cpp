// A stand-in VST 2.4 module whose output shows what the host sent it, so the renderer's
// timing, program, patch and preset handling can be checked sample by sample:
//   left:  0.5 at the frame of every note-on (deltaFrames inside the block), else 0
//   right: 0.001 per held note, plus a drone of CC 1 / 127 × 0.01 that nothing stops,
//          plus, at every note-on frame, (program + 1) / 8, the last chunk's first word / 64
//          and the program's parameter 0 / 128
// Each plug-in made from it has its own state, so several can render at once. Like some
// instruments in the field, it complains on stderr when its on/off calls do not pair up.
// Built as an instrument with program chunks, with TEST_PARAMS as one whose programs are
// parameters only, and with TEST_EFFECT as an effect that a renderer must refuse.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vst2/vst2.h"

namespace {

constexpr int kPrograms = 3;
constexpr int kParams = 2;
constexpr int kMaxQueued = 4096;
#ifdef TEST_PARAMS
// Two names that differ only in case, for the program rule's ambiguity.
constexpr const char* kNames[kPrograms] = {"Alpha", "ALPHA", "Gamma"};
#else
constexpr const char* kNames[kPrograms] = {"Alpha", "Beta", "Gamma"};
#endif

struct State {
  AEffect fx{};
  int program = 0;
  bool on = false;
  int held = 0;
  int drone = 0;
  int32_t chunk_word = 0;
  char names[kPrograms][25] = {};
  float params[kPrograms][kParams] = {};
  int queued = 0;
  int32_t onset[kMaxQueued] = {};  // frame of each queued event in the coming block
  uint8_t bytes[kMaxQueued][3] = {};
};

State& of(AEffect* fx) { return *static_cast<State*>(fx->object); }

void mains(State& s, bool on) {
  if (on == s.on) std::fprintf(stderr, "test_instrument: assertion failed: %s while %s\n", on ? "resumed" : "suspended", on ? "on" : "off");
  s.on = on;
}

VstIntPtr dispatch(AEffect* fx, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float) {
  State& s = of(fx);
  switch (op) {
    case effClose: delete &s; return 0;
    case effMainsChanged: mains(s, value != 0); return 0;
    case effSetProgram:
      if (value >= 0 && value < kPrograms) s.program = static_cast<int>(value);
      return 0;
    case effGetProgram: return s.program;
    case effSetProgramName: std::snprintf(s.names[s.program], 25, "%s", static_cast<char*>(ptr)); return 0;
    case effGetProgramName: std::strcpy(static_cast<char*>(ptr), s.names[s.program]); return 0;
    case effGetProgramNameIndexed:
      if (index < 0 || index >= kPrograms) return 0;
      std::strcpy(static_cast<char*>(ptr), s.names[index]);
      return 1;
    case effGetVstVersion: return kVstVersion;
    case effGetEffectName: std::strcpy(static_cast<char*>(ptr), "Test Instrument"); return 1;
    case effGetChunk:
      *static_cast<void**>(ptr) = &s.chunk_word;
      return 4;
    case effSetChunk:
      if (value < 4) return 0;
      std::memcpy(&s.chunk_word, ptr, 4);
      return 1;
    case effGetParamName: std::snprintf(static_cast<char*>(ptr), 9, "Param %d", index); return 0;
    case effProcessEvents: {
      auto* list = static_cast<VstEvents*>(ptr);
      for (int i = 0; i < list->numEvents && s.queued < kMaxQueued; ++i) {
        auto* m = reinterpret_cast<VstMidiEvent*>(list->events[i]);
        s.onset[s.queued] = m->deltaFrames;
        std::memcpy(s.bytes[s.queued], m->midiData, 3);
        ++s.queued;
      }
      return 1;
    }
    default: return 0;
  }
}

void set_param(AEffect* fx, VstInt32 index, float value) {
  if (index >= 0 && index < kParams) of(fx).params[of(fx).program][index] = value;
}

float get_param(AEffect* fx, VstInt32 index) {
  return index >= 0 && index < kParams ? of(fx).params[of(fx).program][index] : 0.0f;
}

void take(State& s, const uint8_t* b) {
  uint8_t kind = b[0] & 0xF0;
  if (kind == 0x90 && b[2] > 0) ++s.held;
  else if ((kind == 0x80 || kind == 0x90) && s.held > 0) --s.held;
  else if (kind == 0xB0 && b[1] == 123) s.held = 0;
  else if (kind == 0xB0 && b[1] == 1) s.drone = b[2];
}

void process(AEffect* fx, float**, float** out, VstInt32 frames) {
  State& s = of(fx);
  int next = 0;
  for (VstInt32 i = 0; i < frames; ++i) {
    out[0][i] = 0.0f;
    float marks = 0.0f;
    for (; next < s.queued && s.onset[next] <= i; ++next) {
      take(s, s.bytes[next]);
      if ((s.bytes[next][0] & 0xF0) == 0x90 && s.bytes[next][2] > 0) {
        out[0][i] = 0.5f;
        marks = (s.program + 1) / 8.0f + s.chunk_word / 64.0f + s.params[s.program][0] / 128.0f;
      }
    }
    out[1][i] = 0.001f * s.held + s.drone / 127.0f * 0.01f + marks;
  }
  s.queued = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
  auto* s = new State;
  for (int i = 0; i < kPrograms; ++i) std::strcpy(s->names[i], kNames[i]);
  AEffect& fx = s->fx;
  fx.magic = kEffectMagic;
  fx.object = s;
  fx.dispatcher = dispatch;
  fx.processReplacing = process;
  fx.setParameter = set_param;
  fx.getParameter = get_param;
  fx.numPrograms = kPrograms;
  fx.numOutputs = 2;
  fx.uniqueID = 0x54496e73;  // 'TIns'
  fx.version = 7;
#if defined(TEST_EFFECT)
  fx.numInputs = 2;
  fx.flags = effFlagsCanReplacing;
#elif defined(TEST_PARAMS)
  fx.numParams = kParams;
  fx.uniqueID = 0x54495072;  // 'TIPr'
  fx.flags = effFlagsCanReplacing | effFlagsIsSynth;
#else
  fx.numParams = kParams;
  fx.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
#endif
  return &fx;
}
