// Parameters: a change goes to the synth from whichever thread the host makes it; a value
// and its display text are read from the synth's snapshot, never refused or waited for.
#include "framework/zin_vst.h"

void zinVst::setParameter(VstInt32 index, float value) {
  if (synth) synth_set_param(synth, index, value);
}

float zinVst::getParameter(VstInt32 index) { return synth ? synth_param(synth, index) : 0.0f; }

void zinVst::getParameterDisplay(VstInt32 index, char* text) {
  text[0] = 0;
  if (synth) synth_param_text(synth, index, text, static_cast<size_t>(synth_info(synth).param_text_len) + 1);
}
