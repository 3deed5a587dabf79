// The plug-in object: a VST 2.4 instrument around one synth (facade/synth.h).
//
// How the pieces meet: the host reaches `zinVst` through the AEffect record of its base
// class. The constructor makes the synth, reports its identity, counts and flags to the host
// and makes the editor. From then on the object only translates:
//   - the audio thread queues MIDI events (processEvents) and renders blocks: the queue goes
//     to synth_process as the block's events, with the host's word on whether it renders in
//     real time (midi_intake.cpp);
//   - every other request (rate and block size, programs, parameters, names, state chunks;
//     host_*.cpp) is one synth call, from whichever thread the host makes it. The synth
//     makes changes on its control side and answers reads from a published snapshot, so no
//     request here waits for the audio side or makes it wait.
// The plug-in renders and takes events only between the host's resume and suspend.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/audio_effect.h"
#include "facade/synth.h"

inline constexpr int32_t kQueueStart = 1024;
// No block may queue more events than this: a host list beyond it is cut, so nothing the
// host sends can grow the queue without bound or overflow its size computation.
inline constexpr int32_t kQueueLimit = 1 << 20;

// Makes the editor object of a plug-in object whose synth declares an editor; the module
// passes the real one (zin_gui.h), tests a window-less stand-in.
using EditorMaker = AEffEditor* (*)(AudioEffect* plugin, Synth& synth);

class zinVst : public AudioEffectX {
 public:
  zinVst(audioMasterCallback host, EditorMaker make_editor);
  ~zinVst() override;

  // False when the synth could not be made: the host then gets no plug-in.
  bool usable() const { return synth != nullptr; }

  // MIDI intake and block rendering.
  VstInt32 processEvents(VstEvents* events) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

  // Host operations.
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;
  void suspend() override;
  void resume() override;
  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstInt32 canDo(const char* text) override;
  VstInt32 getPlugCategory() override { return kPlugCategSynth; }
  bool canParameterBeAutomated(VstInt32) override { return true; }
  void getProgramName(char* text) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  void setProgram(VstInt32 index) override;
  VstInt32 getProgram() override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  void getParameterLabel(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool is_preset) override;
  VstIntPtr setChunk(void* data, VstIntPtr byte_size, bool is_preset) override;

  std::unique_ptr<SynthEvent[]> queue;  // null when it could not be allocated
  int32_t queue_count;
  Synth* synth;
  std::atomic<uint8_t> ready;
  std::atomic<uint8_t> suspended;
  int32_t queue_capacity;

 private:
  // The state handed to the host by getChunk, valid until the next getChunk: one copy for
  // the audio thread, which must not wait, and one that the other threads take in turn.
  std::unique_ptr<unsigned char[]> chunk_audio;
  std::unique_ptr<unsigned char[]> chunk_control;
  std::mutex chunk_control_guard;
  std::atomic<std::thread::id> audio_thread{};
  bool queue_make_room(int64_t needed);
  bool host_renders_realtime();
};
