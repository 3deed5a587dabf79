/*
 * Loads a VST 2.4 module, checks the record its entry point returns, and turns each host action
 * into a call on that record. Most requests pass through hosted_dispatch, which answers 0 while no
 * plug-in is open; parameters and audio use the record's own function pointers. Calls in the other
 * direction land in host_callback, which finds the HostedPlugin through AEffect::user and answers
 * from its stored rate, block size and real-time flag. On every way out the plug-in is closed
 * before its module is unloaded, because the plug-in's code lives in that module.
 */
#include "host/hosted_plugin.h"

#include <cstring>

namespace {

// The host callback: the interface version, the rate and block size the host runs at, and
// whether it renders in real time.
// Hosted plug-ins find their HostedPlugin through AEffect::user once they exist; the
// version query during the entry comes before that and needs none.
VstIntPtr host_callback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  const auto* h = effect ? static_cast<const HostedPlugin*>(effect->user) : nullptr;
  switch (opcode) {
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterGetSampleRate:
      return h ? static_cast<VstIntPtr>(h->sample_rate) : 0;
    case audioMasterGetBlockSize:
      return h ? h->block_size : 0;
    case audioMasterGetCurrentProcessLevel:
      // A plug-in that asks before `user` is set is told offline, the same answer as when
      // `realtime` is false.
      return h && h->realtime ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
    default:
      return 0;
  }
}

std::string text_request(HostedPlugin& h, VstInt32 opcode, VstInt32 index, VstIntPtr value = 0) {
  // Far more room than any limit of the interface, in case a plug-in ignores them.
  char buf[512] = {};
  // The buffer starts zeroed, so a plug-in that ignores the opcode yields an empty string. The
  // forced last zero ends the text of one that filled all 512 bytes.
  hosted_dispatch(h, opcode, index, value, buf);
  buf[sizeof buf - 1] = 0;
  return buf;
}

// Undoes a partial open and returns false, so hosted_open can return its result directly.
// `h.effect` stays null until the record has passed its first checks, so effClose only goes
// through a dispatcher known to be there. No suspend is needed, since hosted_open never resumes
// the plug-in.
bool fail(HostedPlugin& h, const std::string& why) {
  h.error = why;
  if (h.effect) {
    h.effect->dispatcher(h.effect, effClose, 0, 0, nullptr, 0.0f);
    h.effect = nullptr;
  }
  module_unload(h.module);
  return false;
}

}  // namespace

bool hosted_open(HostedPlugin& h, const std::string& path) {
  // An object that is already open is closed first; otherwise the assignments below would lose the
  // old module and plug-in.
  hosted_close(h);
  h.error.clear();
  char why[512] = {};
  // A bare file name means the file in the current folder, never a search of the system's
  // library folders.
  const bool bare = path.find('/') == std::string::npos && path.find('\\') == std::string::npos;
  // For example "synth.so" becomes "./synth.so", while "plugins/synth.so" is passed on as it is.
  const std::string where = bare ? "./" + path : path;
  h.module = module_load(where.c_str(), why, sizeof why);
  if (!h.module.handle) return fail(h, path + " is not a loadable module: " + why);
  void* entry = module_symbol(h.module, "VSTPluginMain");
  if (!entry) entry = module_symbol(h.module, "main");
  if (!entry) return fail(h, path + " has no VST 2.4 entry point (VSTPluginMain or main)");
  auto main_proc = reinterpret_cast<VstPluginMainProc>(entry);
  AEffect* effect = main_proc(host_callback);
  if (!effect) return fail(h, path + ": the entry point made no plug-in");
  if (effect->magic != kEffectMagic || !effect->dispatcher)
    return fail(h, path + ": the entry point returned no VST plug-in record");
  h.effect = effect;
  // Must come before effOpen: a plug-in that asks for the rate or block size while opening then
  // gets the host's values instead of 0.
  effect->user = &h;
  hosted_dispatch(h, effOpen);
  if (!(effect->flags & effFlagsIsSynth) || !effect->processReplacing)
    return fail(h, path + " is not a VST 2.4 instrument (no synth flag or no processReplacing)");
  if (hosted_dispatch(h, effGetVstVersion) < kVstVersion)
    return fail(h, path + " is not a VST 2.4 instrument (older interface version)");
  return true;
}

void hosted_close(HostedPlugin& h) {
  if (h.effect) {
    hosted_suspend(h);
    h.effect->dispatcher(h.effect, effClose, 0, 0, nullptr, 0.0f);
    h.effect = nullptr;
  }
  h.resumed = false;
  module_unload(h.module);
  // The event storage is emptied only after effClose, because the plug-in may have kept pointers
  // into the last list.
  h.midi_events.clear();
  h.event_list.clear();
}

VstIntPtr hosted_dispatch(HostedPlugin& h, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (!h.effect) return 0;
  return h.effect->dispatcher(h.effect, opcode, index, value, ptr, opt);
}

// The value is stored before the plug-in is told, so a callback made during the dispatch already
// sees the new rate. Without a plug-in it is only stored; hosted_open does not send it, and a
// plug-in opened later learns it by asking the callback. hosted_set_block_size works the same way.
void hosted_set_rate(HostedPlugin& h, float rate) {
  h.sample_rate = rate;
  hosted_dispatch(h, effSetSampleRate, 0, 0, nullptr, rate);
}

void hosted_set_block_size(HostedPlugin& h, int32_t frames) {
  h.block_size = frames;
  hosted_dispatch(h, effSetBlockSize, 0, frames);
}

void hosted_resume(HostedPlugin& h) {
  if (!h.effect || h.resumed) return;
  hosted_dispatch(h, effMainsChanged, 0, 1);
  h.resumed = true;
}

void hosted_suspend(HostedPlugin& h) {
  if (!h.effect || !h.resumed) return;
  hosted_dispatch(h, effMainsChanged, 0, 0);
  h.resumed = false;
}

void hosted_set_param(HostedPlugin& h, int32_t index, float value) {
  if (h.effect && h.effect->setParameter) h.effect->setParameter(h.effect, index, value);
}

float hosted_get_param(HostedPlugin& h, int32_t index) {
  return h.effect && h.effect->getParameter ? h.effect->getParameter(h.effect, index) : 0.0f;
}

std::string hosted_param_name(HostedPlugin& h, int32_t index) { return text_request(h, effGetParamName, index); }
std::string hosted_param_label(HostedPlugin& h, int32_t index) { return text_request(h, effGetParamLabel, index); }
std::string hosted_param_display(HostedPlugin& h, int32_t index) {
  return text_request(h, effGetParamDisplay, index);
}
std::string hosted_program_name(HostedPlugin& h, int32_t index) {
  return text_request(h, effGetProgramNameIndexed, index, 0);
}
std::string hosted_effect_name(HostedPlugin& h) { return text_request(h, effGetEffectName, 0); }
std::string hosted_vendor(HostedPlugin& h) { return text_request(h, effGetVendorString, 0); }
std::string hosted_product(HostedPlugin& h) { return text_request(h, effGetProductString, 0); }

VstIntPtr hosted_can_do(HostedPlugin& h, const char* text) {
  return hosted_dispatch(h, effCanDo, 0, 0, const_cast<char*>(text));
}

// Builds the VstEvents list in storage owned by `h` and hands it over in one call. Each call
// replaces the previous list, so pointers the plug-in kept from an earlier call are no longer
// valid: pass all events of a block together.
VstIntPtr hosted_send_midi(HostedPlugin& h, const HostMidi* events, size_t count) {
  h.midi_events.assign(count, VstMidiEvent{});
  for (size_t i = 0; i < count; ++i) {
    VstMidiEvent& m = h.midi_events[i];
    m.type = kVstMidiType;
    m.byteSize = sizeof m;
    m.deltaFrames = events[i].delta;
    for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>(events[i].bytes[b]);
  }
  // The list is declared with two entries; hosts allocate as many as they pass.
  const size_t slots = count < 2 ? 2 : count;
  // The size is the header up to the `events` array plus one pointer per slot. Three events take
  // three slots; zero or one event still takes two, so the block is never smaller than the
  // declared struct.
  h.event_list.assign(offsetof(VstEvents, events) + slots * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(h.event_list.data());
  list->numEvents = static_cast<VstInt32>(count);
  // Pointers are taken only now that `midi_events` has its final size; growing it afterwards could
  // move the events.
  for (size_t i = 0; i < count; ++i) list->events[i] = reinterpret_cast<VstEvent*>(&h.midi_events[i]);
  return hosted_dispatch(h, effProcessEvents, 0, 0, list);
}

void hosted_process(HostedPlugin& h, float** inputs, float** outputs, int32_t frames) {
  if (h.effect && h.effect->processReplacing) h.effect->processReplacing(h.effect, inputs, outputs, frames);
}

std::vector<unsigned char> hosted_get_chunk(HostedPlugin& h, bool preset) {
  void* data = nullptr;
  VstIntPtr size = hosted_dispatch(h, effGetChunk, preset ? 1 : 0, 0, &data);
  // The plug-in owns the memory behind `data`, so the bytes are copied before a later call can
  // replace them. No pointer or a size of zero or less gives an empty vector.
  if (!data || size <= 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + size);
}

VstIntPtr hosted_set_chunk(HostedPlugin& h, const void* data, size_t size, bool preset) {
  return hosted_dispatch(h, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(size), const_cast<void*>(data));
}
