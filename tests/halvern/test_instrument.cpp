// A stand-in VST 2.4 module whose output shows what the host sent it, so the renderer's
// timing, program and patch handling can be checked sample by sample:
//   left:  0.5 at the frame of every note-on (deltaFrames inside the block), else 0
//   right: 0.001 per held note, plus a drone of CC 1 / 127 × 0.01 that nothing stops,
//          plus, at every note-on frame, (program + 1) / 8 and the last chunk's version / 64
// Built as an instrument and, with TEST_EFFECT, as an effect that a renderer must refuse.
#include <cstdint>
#include <cstring>

#include "vst2/vst2.h"

namespace {

constexpr const char* kNames[] = {"Alpha", "Beta", "Gamma"};
constexpr int kMaxQueued = 4096;

struct State {
  AEffect fx;
  int program = 0;
  int held = 0;
  int drone = 0;
  int32_t chunk_version = 0;
  int queued = 0;
  int32_t onset[kMaxQueued];   // frame of each queued event in the coming block
  uint8_t bytes[kMaxQueued][3];
};

State g;

VstIntPtr dispatch(AEffect*, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float) {
  switch (op) {
    case effSetProgram: g.program = static_cast<int>(value); return 0;
    case effGetProgram: return g.program;
    case effGetProgramNameIndexed:
      if (index < 0 || index >= 3) return 0;
      std::strcpy(static_cast<char*>(ptr), kNames[index]);
      return 1;
    case effGetVstVersion: return kVstVersion;
    case effSetChunk: {
      if (value < 4) return 0;
      std::memcpy(&g.chunk_version, ptr, 4);
      return 1;
    }
    case effProcessEvents: {
      auto* list = static_cast<VstEvents*>(ptr);
      for (int i = 0; i < list->numEvents && g.queued < kMaxQueued; ++i) {
        auto* m = reinterpret_cast<VstMidiEvent*>(list->events[i]);
        g.onset[g.queued] = m->deltaFrames;
        std::memcpy(g.bytes[g.queued], m->midiData, 3);
        ++g.queued;
      }
      return 1;
    }
    default: return 0;
  }
}

void take(const uint8_t* b) {
  uint8_t kind = b[0] & 0xF0;
  if (kind == 0x90 && b[2] > 0) ++g.held;
  else if ((kind == 0x80 || kind == 0x90) && g.held > 0) --g.held;
  else if (kind == 0xB0 && b[1] == 123) g.held = 0;
  else if (kind == 0xB0 && b[1] == 1) g.drone = b[2];
}

void process(AEffect*, float**, float** out, VstInt32 frames) {
  int next = 0;
  for (VstInt32 i = 0; i < frames; ++i) {
    out[0][i] = 0.0f;
    float marks = 0.0f;
    for (; next < g.queued && g.onset[next] <= i; ++next) {
      take(g.bytes[next]);
      if ((g.bytes[next][0] & 0xF0) == 0x90 && g.bytes[next][2] > 0) {
        out[0][i] = 0.5f;
        marks = (g.program + 1) / 8.0f + g.chunk_version / 64.0f;
      }
    }
    out[1][i] = 0.001f * g.held + g.drone / 127.0f * 0.01f + marks;
  }
  g.queued = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
  g = State{};
  g.fx.magic = kEffectMagic;
  g.fx.dispatcher = dispatch;
  g.fx.processReplacing = process;
  g.fx.numPrograms = 3;
  g.fx.numOutputs = 2;
#ifdef TEST_EFFECT
  g.fx.numInputs = 2;
  g.fx.flags = effFlagsCanReplacing;
#else
  g.fx.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
#endif
  return &g.fx;
}
