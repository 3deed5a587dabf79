// The plug-in object: a VST 2.4 instrument around one PluginCore.
//
// How the pieces meet: the host reaches `zinVst` through the AEffect record of its base
// class. The constructor gives the embedded PluginCore the framework's defaults, lets the
// synth complete it (core_setup), reports identity, counts and flags to the host and makes
// the editor. From then on:
//   - the audio thread queues events (processEvents) and renders blocks in pieces cut at the
//     events and at block_size, applying each event to the channel states and the engine
//     between pieces (processReplacing, midi_intake.cpp);
//   - control threads set rate and block size, switch programs, set and read parameters and
//     exchange state chunks (host_operations.cpp);
//   - patch changes reach the audio side through the synth's hand-over; only a preparation
//     keeps engine calls out, through `exclusion`;
//   - a parameter or program change made on the audio thread itself never waits for the
//     control lock: when another thread holds it, the change waits in `audio_edits` and the
//     next holder applies it (audio_edits.h); a state or display request made there while
//     another thread holds the lock is refused;
//   - the lock is held for copying wave sets, not for building them: whoever makes changes
//     builds the sets they need first, with the lock given up (make_held).
// The plug-in renders and takes events only between the host's resume and suspend.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "framework/audio_edits.h"
#include "framework/audio_effect.h"
#include "framework/call_combiner.h"
#include "patch/patch.h"
#include "synth/exclusion.h"
#include "synth/plugin_core.h"

struct WaveAheadPlan;
struct WaveAhead;
struct AheadTapers;

// A host call that changes the patch, waiting in the call combiner (call_combiner.h).
struct HostEdit {
  enum class Kind : uint8_t { param, program, state } kind;
  int32_t index;       // parameter or program
  float value;         // parameter value
  const void* data;    // state: the host's bytes, readable until the call returns
  int64_t byte_size;
  bool preset;
  bool taken;          // state: in, the first record's header was good; out, state was loaded
  Patch first;         // state: the first record, copied before anything looked at it
  WaveAhead* ahead;    // wave sets the caller built for it beforehand, or null
  bool done;
  HostEdit* next;
};

// One MIDI event queued for the next block.
struct QueuedEvent {
  int32_t delta;     // frames from the block's first frame, as the host gave it
  uint8_t bytes[3];  // status, data 1, data 2
};

inline constexpr int32_t kQueueStart = 1024;
// No block may queue more events than this: a host list beyond it is cut, so nothing the
// host sends can grow the queue without bound or overflow its size computation.
inline constexpr int32_t kQueueLimit = 1 << 20;
inline constexpr int kCacheTextLen = 44;

// Makes the editor object of a plug-in object whose PluginCore declares an editor; the
// module passes the real one (zin_gui.h), tests a window-less stand-in.
using EditorMaker = AEffEditor* (*)(AudioEffect* plugin, PluginCore& core);

class zinVst : public AudioEffectX {
 public:
  zinVst(audioMasterCallback host, EditorMaker make_editor);
  ~zinVst() override;

  // False when the synth could not make its engine: the host then gets no plug-in.
  bool usable() const { return core.engine != nullptr; }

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
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  void getParameterLabel(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool is_preset) override;
  VstIntPtr setChunk(void* data, VstIntPtr byte_size, bool is_preset) override;

  std::unique_ptr<QueuedEvent[]> queue;  // null when it could not be allocated
  int32_t queue_count;
  int32_t cache_index;   // parameter whose value and text were computed last, -1 = none
  float cache_value;
  char cache_text[kCacheTextLen];
  PluginCore core;
  std::atomic<uint8_t> ready;
  std::atomic<uint8_t> suspended;
  Exclusion exclusion;   // `rendering` and `editing`
  int32_t queue_capacity;

 private:
  // exclusion.patch_changes when the cached pair was computed: a patch change by any control
  // thread (the editor and file loads included) makes the pair stale.
  uint32_t cache_changes = 0;
  // The state handed to the host by getChunk: a copy taken with the audio side shut out, so
  // the host never copies records that MIDI controllers are editing. Valid until the next
  // getChunk; null when it could not be allocated (the host then gets the live records).
  std::unique_ptr<unsigned char[]> chunk_copy;
  // The parameter values core.param_values points at.
  std::unique_ptr<float[]> param_store;
  // The thread that renders (the last to call processReplacing), and the changes it made
  // while the control lock was taken.
  std::atomic<std::thread::id> audio_thread{};
  AudioEditRing audio_edits;
  // Each parameter's value as last set or reported under the control lock: what the audio
  // thread's getParameter answers while another thread holds the lock.
  std::unique_ptr<std::atomic<float>[]> reported;
  CallCombiner<HostEdit> combiner;
  // A copy of the bank on which the changes about to be made are worked out (record_after),
  // and the audio thread's own room for the wave sets of its changes, sized at each
  // preparation so that building them on the audio thread allocates nothing.
  std::unique_ptr<Patch[]> plan_bank;
  std::unique_ptr<WaveAhead> audio_ahead;
  // The fades' weights that control threads' builds keep from one change to the next (each
  // builds into a record of its own for its change); null when it could not be allocated.
  std::unique_ptr<AheadTapers> control_tapers;
  enum class Builds : uint8_t { control_thread, audio_thread };
  bool make_held(HostEdit* first, Builds builds);
  int32_t record_after(const HostEdit* first, uint32_t upto, Patch& after);
  void make_now(HostEdit* first, uint32_t upto);
  bool audio_thread_hold();
  bool hold_control();
  bool program_name_held(VstInt32 index, char* text);
  void make_edits(HostEdit* first);
  void make_edit(HostEdit& e);
  void load_state_held(HostEdit& e);
  void make_combined(HostEdit& e);
  bool plan_ahead(const HostEdit& e, WaveAheadPlan& plan);
  bool on_audio_thread() const { return audio_thread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  void audio_thread_edit(const AudioEdit& e);
  void apply_audio_edits();
  void reserve_audio_ahead();
  void apply_edit(const AudioEdit& e);
  void set_param_held(VstInt32 index, float v);
  void set_program_held(VstInt32 index);
  float get_param_held(VstInt32 index);
  VstInt32 copy_chunk(void** data, bool is_preset);
  void report_all();
  // Controller messages the audio thread has passed to the engine: controllers edit the patch
  // there (sub mix, tuning, LFO settings), so each one also makes the cached pair stale.
  std::atomic<uint32_t> controller_changes{0};
  uint32_t cache_controllers = 0;
  bool cache_holds(VstInt32 index) const {
    return index == cache_index && cache_changes == exclusion.patch_changes &&
           cache_controllers == controller_changes.load();
  }
  void cache_compute(VstInt32 index);
  bool queue_make_room(int64_t needed);
  int32_t render_piece(float** inputs, float** outputs, int32_t pos, int32_t n);
  int32_t apply_event(const QueuedEvent& ev);
  void redraw_editor_after_load(bool count);
  bool param_in_range(VstInt32 index) const { return index >= 0 && index < core.id.param_count; }
};
