/*
 * Turns a host's raw calls on a C record into virtual calls on a C++ object, and makes the
 * arguments fit on the way. An opcode reaches the most derived dispatcher first: AudioEffectX
 * answers its own requests and passes the rest to AudioEffect, which sends editor opcodes on to
 * dispatch_editor. The dispatchers narrow pointer-wide numbers, refuse null output pointers and
 * pass text through a scratch buffer, so overrides can work with plain types. Audio and parameter
 * calls skip the dispatcher and go straight from their entry to the object. effClose must be the
 * last call, since it destroys the object and the record inside it.
 */
#include "framework/audio_effect.h"

#include <cstring>

namespace {

// Null for a missing record or one without an object; each entry checks this and then does nothing
// or answers 0.
AudioEffect* object_of(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

VstIntPtr dispatch_entry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  AudioEffect* self = object_of(e);
  if (!self) return 0;
  if (opcode == effClose) {
    // close() runs through the virtual dispatcher while the object is still whole. Its result is
    // dropped, and the host is answered 1 once the object is gone.
    self->dispatcher(opcode, index, value, ptr, opt);
    delete self;  // the host never touches the record afterwards
    return 1;
  }
  return self->dispatcher(opcode, index, value, ptr, opt);
}

void process_entry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (AudioEffect* self = object_of(e)) self->processReplacing(inputs, outputs, frames);
}

void set_parameter_entry(AEffect* e, VstInt32 index, float value) {
  if (AudioEffect* self = object_of(e)) self->setParameter(index, value);
}

float get_parameter_entry(AEffect* e, VstInt32 index) {
  AudioEffect* self = object_of(e);
  return self ? self->getParameter(index) : 0.0f;
}

// Our operations write into a scratch text of ample room; the host's buffer receives at
// most `limit` characters and the terminator, whatever an operation produced.
struct TextOut {
  // Zeroed, so an operation that writes nothing yields an empty string.
  char text[256] = {};
};

// The host's buffer needs limit + 1 bytes: with a limit of 8, a text of 12 characters gives 8
// copied and the terminator at out[8]. The scan stops at 255 characters, so it stays inside the
// scratch text even if the terminator was overwritten.
VstIntPtr copy_text(void* ptr, const TextOut& t, size_t limit) {
  char* out = static_cast<char*>(ptr);
  size_t n = strnlen(t.text, sizeof t.text - 1);
  if (n > limit) n = limit;
  std::memcpy(out, t.text, n);
  out[n] = 0;
  return 1;
}

bool fits_int32(VstIntPtr v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

AEffEditor::AEffEditor(AudioEffect* e) : effect(e), systemWindow(nullptr) {}
AEffEditor::~AEffEditor() = default;
bool AEffEditor::getRect(ERect** rect) {
  *rect = nullptr;
  return false;
}
// Remembers the parent but answers false, so an editor that really opens a window must override
// this and return true.
bool AEffEditor::open(void* parent) {
  systemWindow = parent;
  return false;
}
void AEffEditor::close() { systemWindow = nullptr; }
void AEffEditor::idle() {}
VstInt32 AEffEditor::onKeyDown(VstInt32, VstIntPtr, float) { return 0; }
VstInt32 AEffEditor::onKeyUp(VstInt32, VstIntPtr, float) { return 0; }
bool AEffEditor::setKnobMode(VstInt32) { return true; }

AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e), rect{0, 0, 0, 0} {}
bool AEffGUIEditor::getRect(ERect** r) {
  *r = &rect;
  return true;
}

AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 num_programs, VstInt32 num_params)
    : audioMaster(host),
      editor(nullptr),
      sampleRate(44100.0f),
      blockSize(1024),
      numPrograms(num_programs),
      numParams(num_params),
      curProgram(0) {
  // Every field not set below, the flags among them, starts as zero or null.
  std::memset(&cEffect, 0, sizeof cEffect);
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatch_entry;
  cEffect.process = process_entry;  // old hosts that accumulate still get rendered audio
  cEffect.setParameter = set_parameter_entry;
  cEffect.getParameter = get_parameter_entry;
  cEffect.numPrograms = num_programs;
  cEffect.numParams = num_params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // Stored as an AudioEffect pointer, the very type object_of casts back to; a pointer to another
  // base or derived type could come back with the wrong address.
  cEffect.object = this;
  cEffect.version = 1;
  cEffect.processReplacing = process_entry;
  cEffect.processDoubleReplacing = nullptr;
}

// Runs after the derived plug-in's destructor, so an editor's destructor must not reach for the
// derived plug-in's members through effect.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* e) {
  editor = e;
  setFlag(effFlagsHasEditor, e != nullptr);
}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}
void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }
VstInt32 AudioEffect::getChunk(void** data, bool) {
  *data = nullptr;
  return 0;
}
VstIntPtr AudioEffect::setChunk(void*, VstIntPtr, bool) { return 0; }

void AudioEffect::setFlag(VstInt32 flag, bool on) {
  if (on)
    cEffect.flags |= flag;
  else
    cEffect.flags &= ~flag;
}

// The counts live twice: the record's are for the host, and the member numPrograms bounds
// effSetProgram. Change them here so that they stay equal.
void AudioEffect::setCounts(VstInt32 programs, VstInt32 params) {
  numPrograms = cEffect.numPrograms = programs;
  numParams = cEffect.numParams = params;
}

VstIntPtr AudioEffect::dispatch_editor(VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float opt) {
  if (!editor) return 0;
  switch (opcode) {
    case effEditGetRect: {
      if (!ptr) return 0;
      ERect** out = static_cast<ERect**>(ptr);
      return editor->getRect(out) ? 1 : 0;
    }
    case effEditOpen:
      return editor->open(ptr) ? 1 : 0;
    case effEditClose:
      editor->close();
      return 0;
    case effEditIdle:
      editor->idle();
      return 0;
    case effEditKeyDown:
      return editor->onKeyDown(0, value, opt);
    case effEditKeyUp:
      return editor->onKeyUp(0, value, opt);
    case effSetEditKnobMode:
      // A mode too wide for 32 bits becomes 0 instead of being cut to its low bits.
      return editor->setKnobMode(fits_int32(value) ? static_cast<VstInt32>(value) : 0) ? 1 : 0;
    default:
      return 0;
  }
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  TextOut t;
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // The upper bound alone would let huge negatives through: with 64-bit values, -4294967295 is
      // below numPrograms, yet its low 32 bits are 1 and the cast would select program 1.
      if (fits_int32(value) && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      return 0;  // program names come from the patches; the host cannot rename them
    case effGetProgramName:
      if (!ptr) return 0;
      getProgramName(t.text);
      return copy_text(ptr, t, kVstMaxProgNameLen);
    case effGetParamLabel:
      if (!ptr) return 0;
      getParameterLabel(index, t.text);
      return copy_text(ptr, t, kVstMaxParamStrLen);
    case effGetParamDisplay:
      if (!ptr) return 0;
      getParameterDisplay(index, t.text);
      return copy_text(ptr, t, kVstMaxParamStrLen);
    case effGetParamName:
      if (!ptr) return 0;
      getParameterName(index, t.text);
      return copy_text(ptr, t, kVstMaxParamStrLen);
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      // Clamped rather than cut: a negative size arrives as 0, which zinVst::setBlockSize ignores,
      // and one above INT32_MAX arrives as INT32_MAX.
      setBlockSize(value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value == 0)
        suspend();
      else
        resume();
      return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
      return dispatch_editor(opcode, index, value, ptr, opt);
    case effGetChunk: {
      if (!ptr) return 0;
      void** out = static_cast<void**>(ptr);
      *out = nullptr;
      // The host's pointer is nulled beforehand because an override may return 0 without setting
      // it, as zinVst::getChunk does when it has no patch. A nonzero index asks for the single
      // program, zero for the bank.
      return getChunk(out, index != 0);
    }
    case effSetChunk:
      return setChunk(ptr, value < 0 ? 0 : value, index != 0);
    default:
      return 0;
  }
}

AudioEffectX::AudioEffectX(audioMasterCallback host, VstInt32 num_programs, VstInt32 num_params)
    : AudioEffect(host, num_programs, num_params) {}

VstIntPtr AudioEffectX::hostVersion() {
  if (!audioMaster) return 0;
  return audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
}

// An opcode handled here never reaches the base version; only the default case passes on, with the
// arguments unchanged.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  TextOut t;
  switch (opcode) {
    case effProcessEvents:
      return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed: {
      if (!ptr) return 0;
      VstIntPtr r = getProgramNameIndexed(fits_int32(value) ? static_cast<VstInt32>(value) : 0, index, t.text);
      // Copied even when the lookup fails, so the host's buffer still ends up terminated; the
      // answer of 0 tells it that there is no such name.
      copy_text(ptr, t, kVstMaxProgNameLen);
      return r ? 1 : 0;
    }
    case effGetPlugCategory:
      return getPlugCategory();
    case effGetEffectName:
      if (!ptr) return 0;
      // The bool result is not used: an operation that returns false without writing still gives
      // the host an empty string and the answer 1. Vendor and product work the same way.
      getEffectName(t.text);
      return copy_text(ptr, t, kVstMaxEffectNameLen);
    case effGetVendorString:
      if (!ptr) return 0;
      getVendorString(t.text);
      return copy_text(ptr, t, kVstMaxVendorStrLen);
    case effGetProductString:
      if (!ptr) return 0;
      getProductString(t.text);
      return copy_text(ptr, t, kVstMaxProductStrLen);
    case effGetVendorVersion:
      return getVendorVersion();
    case effCanDo:
      // Overrides may compare the text at once, as zinVst::canDo does with strcmp, so null must
      // stop here.
      if (!ptr) return 0;
      return canDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
      return getVstVersion();
    case effGetCurrentMidiProgram:
      return getCurrentMidiProgram(index);
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}
