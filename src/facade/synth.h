// The synth as every front end sees it: one opaque instance behind these calls. A front end
// (VST 2.4, LV2, a standalone player, ...) translates its format's calls and events into them
// and includes nothing else of the synth or below; the editor reaches the panel through the
// model handed out here.
//
// Threads:
//   - synth_create and synth_destroy: the host's thread, at construction and destruction.
//   - synth_prepare: any control thread while the instance is not processing (a host that
//     prepares anyway gets silent pieces meanwhile, never a torn engine).
//   - synth_process: the audio thread; it never allocates, does I/O or waits when the block
//     is real time.
//   - synth_set_param, synth_select_program, synth_load_state: any thread, the audio thread
//     included. From a control thread the change is made before the call returns. From the
//     audio thread, in a real-time block the change goes to the control side's thread and
//     lands as soon as it is built (the old sound plays on meanwhile); otherwise (offline,
//     or a host that gives no sign of real time) it is made before the call returns, so a
//     change made between two blocks lands at the start of the next one, every time.
//   - every read (synth_param, synth_param_text, synth_program_name, synth_current_program,
//     synth_state): any thread, the audio thread included; never refused, never waiting.
//     They read the snapshot the control side published after its last change.
#pragma once

#include <cstddef>
#include <cstdint>

struct Synth;
struct PluginCore;

// Who the synth is, what it has, and its editor's size: fixed for the instance's life.
struct SynthInfo {
  const char* effect_name;
  const char* vendor;
  const char* product;
  int32_t unique_id;
  int32_t vendor_version;
  int32_t program_count;
  int32_t param_count;
  int32_t num_inputs;
  int32_t num_outputs;
  int32_t param_text_len;  // characters of a parameter's name, label and display text
  int32_t vendor_len;      // characters of the vendor and product texts
  int32_t product_len;
  int32_t editor_width;    // unscaled pixels
  int32_t editor_height;
  float editor_scale;
  bool has_editor;
  bool receives_events;
  bool receives_midi;
  bool is_synth;
  bool chunks;             // the state is handed out as opaque bytes
};

// One event of a block, at a frame from the block's start. Frames before the position
// already reached are taken there; frames at or past the block's end after its last frame.
struct SynthEvent {
  enum class Kind : uint8_t { midi, param };
  int32_t frame;
  Kind kind;
  uint8_t midi[3];  // status, data 1, data 2 (data bytes masked to 7 bits when applied)
  int32_t param;    // Kind::param: the parameter and its normalised value
  float value;
};

struct SynthBlock {
  float* const* outputs;  // num_outputs channels of `frames` floats; null renders nothing
  int32_t frames;
  const SynthEvent* events;  // in frame order as the host gave them
  int32_t event_count;
  bool realtime;             // the host renders this block in real time
};

// What the host must hear from the instance, called on the thread that caused it.
struct SynthListener {
  void* ctx;
  // The panel set a parameter (normalised value), inside a gesture of that parameter.
  void (*param_edited)(void* ctx, int32_t index, float value);
  // The panel began or ended a gesture (a press and drag) on a parameter.
  void (*gesture)(void* ctx, int32_t index, bool begin);
  // Programs' names or the current program changed from inside (the panel's file load or
  // Keep): the host should read them again.
  void (*programs_changed)(void* ctx);
};

enum class SynthState : uint8_t { bank, program };

// Null when the engine or its storage could not be made. The rate and block size are the
// first preparation's (a rate the engine cannot play is refused as synth_prepare does).
Synth* synth_create(float sample_rate, int32_t max_block);
void synth_destroy(Synth* s);
const SynthInfo& synth_info(const Synth* s);

// False (nothing changed) for a rate the engine cannot be prepared for or a block below 1;
// a block above the engine's largest is held to it.
bool synth_prepare(Synth* s, float sample_rate, int32_t max_block);
// Renders one block: pieces cut at the events and at the prepared block size, each event
// applied between two pieces.
void synth_process(Synth* s, const SynthBlock& block);

// Indices outside the bank or the parameters are ignored; values are held to 0 … 1 (NaN as 0).
void synth_set_param(Synth* s, int32_t index, float value);
void synth_select_program(Synth* s, int32_t index);
// Loads one program (into the current slot) or a bank (from slot 0, as many records as it
// holds, the rest of the bank kept). Refused whole, with nothing changed, when the first
// record's header is damaged or the bytes are fewer than one record.
bool synth_load_state(Synth* s, const void* data, size_t size, SynthState kind);

float synth_param(const Synth* s, int32_t index);
// Texts are cut to `cap` − 1 characters and terminated; empty for an index out of range.
void synth_param_text(const Synth* s, int32_t index, char* text, size_t cap);
void synth_param_name(const Synth* s, int32_t index, char* text, size_t cap);
void synth_param_label(const Synth* s, int32_t index, char* text, size_t cap);
// False, with an empty text, for an index outside the bank.
bool synth_program_name(const Synth* s, int32_t index, char* text, size_t cap);
int32_t synth_current_program(const Synth* s);
// The state's bytes (the bank, or the current program's record) copied into `out`; returns
// their count, or 0 when `cap` is too small.
size_t synth_state(const Synth* s, SynthState kind, void* out, size_t cap);
size_t synth_state_size(const Synth* s, SynthState kind);

void synth_listen(Synth* s, const SynthListener& listener);

// The editor's model: the panel's control records and the values they show, which the
// control side changes. The editor holds it while it paints or changes it (control threads
// only; the audio side never waits for it); a release after a change publishes it.
PluginCore* synth_editor_model(Synth* s);
void synth_editor_hold(Synth* s);
void synth_editor_release(Synth* s, bool changed);
// One of the panel's commands (Save, Load, Keep, the dump, the envelope buttons) with the
// mouse message that carries it; it takes the control side itself (its file dialogs and disk
// work happen outside) and publishes what it changed.
void synth_editor_command(Synth* s, int32_t code, int32_t message);
