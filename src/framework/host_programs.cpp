// Programs: names and the current one read from the synth's snapshot (any thread, never
// waiting), selection made by the synth's control side.
#include "framework/zin_vst.h"

bool zinVst::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  text[0] = 0;
  return synth != nullptr && synth_program_name(synth, index, text, kVstMaxProgNameLen + 1);
}

void zinVst::getProgramName(char* text) {
  text[0] = 0;
  if (synth) synth_program_name(synth, synth_current_program(synth), text, kVstMaxProgNameLen + 1);
}

void zinVst::setProgram(VstInt32 index) {
  if (synth == nullptr || index < 0 || index >= synth_info(synth).program_count) return;
  synth_select_program(synth, index);
}

VstInt32 zinVst::getProgram() { return synth ? synth_current_program(synth) : 0; }
