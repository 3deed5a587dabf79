// Names, identity and capabilities: fixed for the plug-in's life, read from the synth's info.
#include <cstring>

#include "framework/host_text.h"
#include "framework/zin_vst.h"

// The effect name is limited by the interface's constant, while the vendor and product limits come
// from the synth's info. All three answer true even when synth is null.
bool zinVst::getEffectName(char* text) {
  copy_name(text, synth ? synth_info(synth).effect_name : nullptr, kVstMaxEffectNameLen);
  return true;
}

bool zinVst::getVendorString(char* text) {
  copy_name(text, synth ? synth_info(synth).vendor : nullptr, synth ? synth_info(synth).vendor_len : 0);
  return true;
}

bool zinVst::getProductString(char* text) {
  copy_name(text, synth ? synth_info(synth).product : nullptr, synth ? synth_info(synth).product_len : 0);
  return true;
}

VstInt32 zinVst::getVendorVersion() { return synth ? synth_info(synth).vendor_version : 0; }

VstInt32 zinVst::canDo(const char* text) {
  // Checked first because synth_info returns a reference, which a null synth could not supply.
  if (synth == nullptr) return -1;
  const SynthInfo& info = synth_info(synth);
  if (std::strcmp(text, "receiveVstEvents") == 0) return info.receives_events ? 1 : -1;
  if (std::strcmp(text, "receiveVstMidiEvent") == 0) return info.receives_midi ? 1 : -1;
  // Any other capability, or one spelled in another case, gets a firm no rather than 0 for don't
  // know.
  return -1;
}

void zinVst::getParameterName(VstInt32 index, char* text) {
  // Leaves the host a terminated, empty text when there is no synth to fill it.
  text[0] = 0;
  if (synth) synth_param_name(synth, index, text, static_cast<size_t>(synth_info(synth).param_text_len) + 1);
}

void zinVst::getParameterLabel(VstInt32 index, char* text) {
  text[0] = 0;
  // The capacity counts the terminator, hence the + 1: a param_text_len of 8 would pass 9 and keep
  // up to 8 characters.
  if (synth) synth_param_label(synth, index, text, static_cast<size_t>(synth_info(synth).param_text_len) + 1);
}
