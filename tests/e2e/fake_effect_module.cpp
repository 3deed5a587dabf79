// A module with a VST 2.4 entry that is no instrument (an effect without the synth flag),
// or, built with FAKE_NO_PLUGIN, whose entry makes no plug-in: for the host's error paths.
#include <cstring>

#include "vst2/vst2.h"

namespace {

int closes = 0;

VstIntPtr fake_dispatcher(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == effClose) ++closes;
  return opcode == effGetVstVersion ? kVstVersion : 0;
}

void fake_process(AEffect*, float**, float**, VstInt32) {}

AEffect fake_record() {
  AEffect e;
  std::memset(&e, 0, sizeof e);
  e.magic = kEffectMagic;
  e.dispatcher = fake_dispatcher;
  e.processReplacing = fake_process;
  e.flags = effFlagsCanReplacing;
  e.numOutputs = 2;
  return e;
}

AEffect record = fake_record();

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
#ifdef FAKE_NO_PLUGIN
  (void)host;
  return nullptr;
#else
  return host && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) ? &record : nullptr;
#endif
}

extern "C" __attribute__((visibility("default"))) int fake_effect_closes() { return closes; }
