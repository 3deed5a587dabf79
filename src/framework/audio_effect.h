// The plug-in side of the VST 2.4 interface as C++ base classes.
//
// `AudioEffect` owns the host-facing AEffect record and points its entries at static
// trampolines that find the object again through `AEffect::object` and call its virtual
// operations. `dispatcher` turns opcodes into those operations; every opcode the plug-in
// does not implement answers 0. `AudioEffectX` adds the 2.x requests (names, capabilities,
// events, chunks, categories). `AEffEditor`/`AEffGUIEditor` are the editor's base: the
// plug-in owns one through `editor` and deletes it with itself.
//
// Threads: the host calls the dispatcher from its control and user-interface threads and
// processReplacing/processEvents from its audio thread; the one state of their own that
// two threads share, the current program's number, is atomic.
#pragma once

#include <atomic>

#include "vst2/vst2.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect);
  virtual ~AEffEditor();
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  virtual bool getRect(ERect** rect);
  virtual bool open(void* parent);
  virtual void close();
  virtual void idle();
  // Key requests are not handled (0); the knob mode is accepted and changes nothing.
  virtual VstInt32 onKeyDown(VstInt32 character, VstIntPtr virtual_key, float modifiers);
  virtual VstInt32 onKeyUp(VstInt32 character, VstIntPtr virtual_key, float modifiers);
  virtual bool setKnobMode(VstInt32 mode);

  AudioEffect* effect;
  void* systemWindow;  // the host's parent window while open
};

class AEffGUIEditor : public AEffEditor {
 public:
  explicit AEffGUIEditor(AudioEffect* effect);
  bool getRect(ERect** rect) override;

  ERect rect;  // the editor rectangle reported to the host
};

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback host, VstInt32 num_programs, VstInt32 num_params);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect; }
  audioMasterCallback getHost() const { return audioMaster; }
  // Takes ownership; the editor is deleted with the plug-in.
  void setEditor(AEffEditor* e);
  AEffEditor* getEditor() const { return editor; }

  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames);
  virtual void setParameter(VstInt32 index, float value);
  virtual float getParameter(VstInt32 index);

  virtual void open() {}
  virtual void close() {}
  virtual void setProgram(VstInt32 program) { curProgram.store(program, std::memory_order_relaxed); }
  // Hosts ask for the current program from any thread while another may be selecting one.
  virtual VstInt32 getProgram() { return curProgram.load(std::memory_order_relaxed); }
  virtual void setProgramName(char*) {}
  // Text buffers hold at least the interface's limit plus the terminator.
  virtual void getProgramName(char* name) { name[0] = 0; }
  virtual void getParameterLabel(VstInt32, char* text) { text[0] = 0; }
  virtual void getParameterDisplay(VstInt32, char* text) { text[0] = 0; }
  virtual void getParameterName(VstInt32, char* text) { text[0] = 0; }
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(VstInt32 size) { blockSize = size; }
  virtual void suspend() {}
  virtual void resume() {}
  // Chunks: is_preset true for a single program, false for the bank.
  virtual VstInt32 getChunk(void** data, bool is_preset);
  virtual VstIntPtr setChunk(void* data, VstIntPtr byte_size, bool is_preset);

  // Host-facing record setters, as the plug-in reports its shape.
  void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
  void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
  void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  void setFlag(VstInt32 flag, bool on);
  void setCounts(VstInt32 programs, VstInt32 params);

  float getSampleRate() const { return sampleRate; }
  VstInt32 getBlockSize() const { return blockSize; }

 protected:
  AEffect cEffect;
  audioMasterCallback audioMaster;
  AEffEditor* editor;
  float sampleRate;
  VstInt32 blockSize;
  VstInt32 numPrograms;
  VstInt32 numParams;
  std::atomic<VstInt32> curProgram;

 private:
  VstIntPtr dispatch_editor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
};

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback host, VstInt32 num_programs, VstInt32 num_params);

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // Returns 1 when the events were taken, 0 when refused.
  virtual VstInt32 processEvents(VstEvents*) { return 0; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  // 1 yes, -1 no, 0 don't know.
  virtual VstInt32 canDo(const char*) { return 0; }
  virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
  virtual bool getProgramNameIndexed(VstInt32, VstInt32, char* text) {
    text[0] = 0;
    return false;
  }
  virtual bool canParameterBeAutomated(VstInt32) { return false; }
  virtual VstInt32 getVstVersion() { return kVstVersion; }
  virtual VstInt32 getCurrentMidiProgram(VstInt32) { return -1; }
  // Asks the host for its interface version; 0 when it has no callback or answers nothing.
  VstIntPtr hostVersion();
};
