/*
 * Hosts one LV2 plug-in through lilv: finds it by bundle folder or URI, checks its features and
 * ports, instantiates it and runs it block by block. Lv2World owns the lilv objects, the feature
 * list and the port buffers, while control values live in Lv2Hosted, where the plug-in reads them
 * directly. MIDI is appended to an atom sequence that the next lv2_process consumes and then
 * empties. Work the plug-in schedules runs at once or waits in a ring for lv2_do_work, and its
 * responses are delivered after a run. Apart from lv2_open, lv2_close and the lookups that need no
 * instance, calls require a successful lv2_open, as they use `h.world` unchecked.
 */
#include "host/lv2_plugin.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace {

// Bytes, not events: 65536 bytes are allocated as 8192 eight-byte words for the atom input, and
// the same for the atom output scratch.
constexpr size_t kSequenceStart = 1 << 16;

// Frames of a message by its status, as a MIDI cable carries it.
uint32_t midi_length(uint8_t status) {
  // The mask 0xE0 joins program change and channel pressure: 0xC5 and 0xD2 both give 0xC0, so two
  // bytes. A note-on 0x90 gives 0x80, so three.
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  return status == 0xF2 ? 3 : 1;
}

}  // namespace

namespace {

// One map for the whole process: a state saved from one instance restores into another
// only when both see the same numbers for the same URIs.
struct UridTable {
  // Guards both containers, since instances on different threads may map and unmap at the same
  // time.
  std::mutex lock;
  std::map<std::string, LV2_URID> ids;
  std::vector<std::string> uris;
};

UridTable& urid_table() {
  static UridTable t;
  return t;
}

LV2_URID map_uri(LV2_URID_Map_Handle, const char* uri) {
  UridTable& t = urid_table();
  std::lock_guard hold(t.lock);
  // Numbers start at 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and is stored at
  // uris[0], so unmap_uri looks at id - 1. For a URI already present emplace changes nothing and
  // the old number is returned.
  auto [it, added] = t.ids.emplace(uri, static_cast<LV2_URID>(t.uris.size() + 1));
  if (added) t.uris.push_back(uri);
  return it->second;
}

const char* unmap_uri(LV2_URID_Unmap_Handle, LV2_URID id) {
  UridTable& t = urid_table();
  std::lock_guard hold(t.lock);
  return id >= 1 && id <= t.uris.size() ? t.uris[id - 1].c_str() : nullptr;
}

}  // namespace

namespace {

// Messages between a run and the worker: fixed slots in a ring with one producer and one
// consumer, made up front, so a run that schedules work allocates nothing and waits for nothing.
class WorkRing {
 public:
  static constexpr uint32_t kSlots = 64;
  static constexpr uint32_t kSlotBytes = 1024;

  // Returns false, leaving the ring unchanged, for a message over 1024 bytes, a null pointer with
  // a nonzero size, or a full ring. Head and tail only count upwards and are reduced to a slot by
  // the modulo: head 70 and tail 6 differ by 64, so the ring is full, and slot 6 still holds the
  // oldest message. Unsigned wraparound keeps this right because 64 divides the range of the
  // counter.
  bool push(uint32_t size, const void* data) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (size > kSlotBytes || (!data && size) || head - tail_.load(std::memory_order_acquire) == kSlots) return false;
    Slot& slot = slots_[head % kSlots];
    slot.size = size;
    if (size) std::memcpy(slot.data, data, size);
    // The release store comes after the copy, so a consumer that sees the new head also sees the
    // slot's contents.
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Hands every message pushed so far to take(size, data), oldest first.
  template <typename Take>
  void drain(Take take) {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    // Head is read once, so messages pushed while draining wait for the next drain and the loop
    // cannot be kept going by its own callbacks.
    for (const uint32_t head = head_.load(std::memory_order_acquire); tail != head; ++tail) {
      const Slot& slot = slots_[tail % kSlots];
      take(slot.size, static_cast<const void*>(slot.data));
      // The slot is given back only after `take` returns; doing it earlier would let the producer
      // overwrite data still being read.
      tail_.store(tail + 1, std::memory_order_release);
    }
  }

 private:
  struct Slot {
    uint32_t size = 0;
    alignas(8) unsigned char data[kSlotBytes];
  };
  std::unique_ptr<Slot[]> slots_ = std::make_unique<Slot[]>(kSlots);
  std::atomic<uint32_t> head_{0}, tail_{0};
};

}  // namespace

struct Lv2World {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  LilvInstance* instance = nullptr;
  LV2_URID_Map map{nullptr, map_uri};
  LV2_URID_Unmap unmap{nullptr, unmap_uri};
  int32_t block = 0;
  std::vector<LV2_Options_Option> options;
  std::vector<LV2_Feature> feature_store;
  std::vector<const LV2_Feature*> features;
  std::vector<uint64_t> sequence;  // the atom input, 8-byte aligned
  std::vector<uint64_t> atom_out;  // every atom output shares this scratch
  std::vector<float> silence;      // audio and CV inputs
  std::vector<uint32_t> audio_out, audio_in, atom_in, atom_outs, cv_in;
  size_t pending = 0;  // bytes of events queued after the sequence header
  LV2_URID sequence_type = 0, frame_time = 0, midi_event = 0;

  Lv2Worker worker_mode = Lv2Worker::synchronous;
  // Holds a pointer to this object, and the options and features point into it as well, so an
  // Lv2World must stay at its address. lv2_open makes it on the heap and moves only the owning
  // pointer.
  LV2_Worker_Schedule schedule{this, nullptr};
  const LV2_Worker_Interface* work = nullptr;  // the plug-in's, found after instantiation
  WorkRing requests, responses;

  LV2_URID id(const char* uri) { return map_uri(nullptr, uri); }

  // The instance goes before the world because its plug-in description belongs to the world. This
  // also cleans up an lv2_open that fails halfway.
  ~Lv2World() {
    if (instance) {
      lilv_instance_deactivate(instance);
      lilv_instance_free(instance);
    }
    if (world) lilv_world_free(world);
  }
};

namespace {

// The handle is the Lv2World that call_work passes. Responses are queued even when the work ran
// inside the run, so the plug-in gets them only once that run has returned.
LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  return static_cast<Lv2World*>(handle)->responses.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void call_work(Lv2World& w, uint32_t size, const void* data) {
  w.work->work(lilv_instance_get_handle(w.instance), respond, &w, size, data);
}

// Called by the plug-in inside its run.
LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
  auto& w = *static_cast<Lv2World*>(handle);
  // `work` is looked up after instantiation, so a plug-in that schedules work while being
  // instantiated gets an error instead of a call through null.
  if (!w.work || !w.work->work) return LV2_WORKER_ERR_UNKNOWN;
  if (w.worker_mode == Lv2Worker::deferred)
    return w.requests.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
  // In synchronous mode the work is finished before the plug-in's run continues, so nothing is
  // left for lv2_do_work.
  call_work(w, size, data);
  return LV2_WORKER_SUCCESS;
}

// After each run, in the run's context: the worker's responses, then the end of the cycle.
void deliver_responses(Lv2World& w) {
  if (!w.work) return;
  LV2_Handle instance = lilv_instance_get_handle(w.instance);
  w.responses.drain([&](uint32_t size, const void* data) {
    if (w.work->work_response) w.work->work_response(instance, size, data);
  });
  // Called after every run, even one without responses, because it marks the end of the cycle.
  if (w.work->end_run) w.work->end_run(instance);
}

// Borrows the node, and gives an empty string for null. Use take_text only for nodes the caller
// owns, as it frees them.
std::string node_text(const LilvNode* n) { return n && lilv_node_as_string(n) ? lilv_node_as_string(n) : ""; }

// lilv hands some nodes to the caller.
std::string take_text(LilvNode* n) {
  std::string s = node_text(n);
  lilv_node_free(n);
  return s;
}

// Trailing slashes are ignored, so "synth.lv2/" counts as a bundle. The name needs something
// before the suffix: ".lv2" alone has four characters and is refused.
bool is_bundle_path(const std::string& what) {
  std::string p = what;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.size() > 4 && p.compare(p.size() - 4, 4, ".lv2") == 0;
}

const LilvPlugin* find_in_bundle(Lv2World& w, const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    error = path + ": no such LV2 bundle folder";
    return nullptr;
  }
  std::string uri = "file://" + dir.string();
  // LV2 bundle URIs end in a slash. Without it the comparison with each plug-in's bundle URI below
  // would not match.
  if (uri.back() != '/') uri += '/';
  LilvNode* bundle = lilv_new_uri(w.world, uri.c_str());
  lilv_world_load_bundle(w.world, bundle);
  const LilvPlugin* found = nullptr;
  const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
  LILV_FOREACH(plugins, i, all) {
    const LilvPlugin* p = lilv_plugins_get(all, i);
    // When the bundle holds several plug-ins, the first one lilv lists is taken.
    if (!found && lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundle)) found = p;
  }
  lilv_node_free(bundle);
  if (!found) error = path + ": the bundle describes no plug-in";
  return found;
}

const LilvPlugin* find_by_uri(Lv2World& w, const std::string& uri, std::string& error) {
  lilv_world_load_all(w.world);
  LilvNode* node = lilv_new_uri(w.world, uri.c_str());
  // The plug-in description belongs to the world and stays valid after the lookup node is freed.
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), node);
  lilv_node_free(node);
  if (!p) error = uri + ": no LV2 plug-in of this URI along LV2_PATH";
  return p;
}

// lilv names a class only when the core vocabulary is loaded, which a bundle given by its
// folder does not bring: then the plug-in's own type (e.g. "InstrumentPlugin") is shown.
std::string class_label(Lv2World& w) {
  const LilvPluginClass* cls = lilv_plugin_get_class(w.plugin);
  std::string label = cls ? node_text(lilv_plugin_class_get_label(cls)) : "";
  if (label != "Plugin" && !label.empty()) return label;
  LilvNode* type = lilv_new_uri(w.world, LILV_NS_RDF "type");
  LilvNodes* types = lilv_plugin_get_value(w.plugin, type);
  LILV_FOREACH(nodes, i, types) {
    const std::string uri = node_text(lilv_nodes_get(types, i));
    // Keeps the part after the core prefix of a core type other than the plain Plugin class. If
    // several types qualify, the last one wins; if none does, the label found above is returned.
    if (uri != LV2_CORE__Plugin && uri.rfind(LV2_CORE_PREFIX, 0) == 0) label = uri.substr(sizeof LV2_CORE_PREFIX - 1);
  }
  lilv_nodes_free(types);
  lilv_node_free(type);
  return label;
}

void make_features(Lv2World& w, int32_t block, Lv2Worker worker) {
  w.block = block;
  w.worker_mode = worker;
  w.schedule.schedule_work = schedule_work;
  const LV2_URID int_type = w.id(LV2_ATOM__Int);
  // Both lengths point at `w.block`, not at a copy, so it must be set for as long as the plug-in
  // may read the options. The zeroed entry ends the list.
  w.options = {
      {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), int_type, &w.block},
      {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), int_type, &w.block},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  };
  w.feature_store = {{LV2_URID__map, &w.map},
                     {LV2_URID__unmap, &w.unmap},
                     {LV2_OPTIONS__options, w.options.data()},
                     {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
  // Without a worker the schedule feature is not offered, so features_supported refuses a plug-in
  // that requires it. The entry must be added before the loop below takes addresses, since growing
  // the store could move its elements.
  if (worker != Lv2Worker::none) w.feature_store.push_back({LV2_WORKER__schedule, &w.schedule});
  for (const LV2_Feature& f : w.feature_store) w.features.push_back(&f);
  // LV2 feature arrays end with a null pointer; lilv and the plug-in find the end by it.
  w.features.push_back(nullptr);
}

// `error` must be empty on entry, because the result is whether it still is. Only the first
// unsupported feature is reported.
bool features_supported(Lv2World& w, std::string& error) {
  LilvNodes* required = lilv_plugin_get_required_features(w.plugin);
  LILV_FOREACH(nodes, i, required) {
    const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
    bool known = false;
    for (const LV2_Feature& f : w.feature_store) known = known || std::strcmp(f.URI, uri) == 0;
    if (!known && error.empty()) error = std::string("the plug-in needs a feature halvern does not offer: ") + uri;
  }
  lilv_nodes_free(required);
  return error.empty();
}

// lilv nodes for the port tests, made once by lv2_open and freed there as soon as the ports have
// been described.
struct PortClasses {
  LilvNode *input, *output, *control, *audio, *atom, *cv, *midi, *optional;
};

bool describe_ports(Lv2Hosted& h, Lv2World& w, const PortClasses& c) {
  const uint32_t n = lilv_plugin_get_num_ports(w.plugin);
  // One value per port of any kind, so a port's index is also its index here. The size must not
  // change while the instance lives, because the plug-in holds pointers to the elements.
  h.controls.assign(n, 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, i);
    // The symbol is borrowed from lilv but the name is handed to the caller, hence node_text for
    // one and take_text for the other.
    Lv2PortInfo info{i, node_text(lilv_port_get_symbol(w.plugin, port)), take_text(lilv_port_get_name(w.plugin, port)),
                     "", 0.0f, 0.0f, 0.0f};
    const bool in = lilv_port_is_a(w.plugin, port, c.input);
    const char* dir = in ? " in" : " out";
    if (lilv_port_is_a(w.plugin, port, c.control)) {
      LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
      lilv_port_get_range(w.plugin, port, &def, &min, &max);
      info.fallback = def ? lilv_node_as_float(def) : 0.0f;
      info.minimum = min ? lilv_node_as_float(min) : 0.0f;
      info.maximum = max ? lilv_node_as_float(max) : 0.0f;
      lilv_node_free(def);
      lilv_node_free(min);
      lilv_node_free(max);
      h.controls[i] = info.fallback;
      info.kind = std::string("control") + dir;
    } else if (lilv_port_is_a(w.plugin, port, c.audio)) {
      (in ? w.audio_in : w.audio_out).push_back(i);
      info.kind = std::string("audio") + dir;
    } else if (lilv_port_is_a(w.plugin, port, c.atom)) {
      if (in && lilv_port_supports_event(w.plugin, port, c.midi)) info.kind = "atom in (MIDI)";
      else info.kind = std::string("atom") + dir;
      (in ? w.atom_in : w.atom_outs).push_back(i);
    } else if (lilv_port_is_a(w.plugin, port, c.cv) && in) {
      w.cv_in.push_back(i);
      info.kind = "cv in";
    } else if (!lilv_port_has_property(w.plugin, port, c.optional)) {
      h.error = "port " + info.symbol + " is of a kind halvern cannot connect";
      return false;
    } else {
      info.kind = "unconnected";
    }
    h.ports.push_back(info);
  }
  h.outputs = static_cast<int>(w.audio_out.size());
  h.inputs = static_cast<int>(w.audio_in.size());
  return true;
}

void find_presets(Lv2Hosted& h, Lv2World& w) {
  LilvNode* preset_class = lilv_new_uri(w.world, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(w.world, LILV_NS_RDFS "label");
  LilvNodes* related = lilv_plugin_get_related(w.plugin, preset_class);
  LILV_FOREACH(nodes, i, related) {
    const LilvNode* p = lilv_nodes_get(related, i);
    // A preset's data may sit in a file of its own. It has to be loaded before its label can be
    // found, and lv2_apply_preset later builds the state from the same world.
    lilv_world_load_resource(w.world, p);
    LilvNodes* labels = lilv_world_find_nodes(w.world, p, label, nullptr);
    h.presets.push_back({node_text(p), labels ? node_text(lilv_nodes_get_first(labels)) : ""});
    lilv_nodes_free(labels);
  }
  lilv_nodes_free(related);
  lilv_node_free(label);
  lilv_node_free(preset_class);
  // Sorting by URI makes the indexes that lv2_apply_preset takes independent of the order in which
  // lilv lists the presets.
  std::sort(h.presets.begin(), h.presets.end(), [](const Lv2Preset& a, const Lv2Preset& b) { return a.uri < b.uri; });
}

// Connects the ports whose buffers stay the same between runs; lv2_process connects the audio
// outputs on each call. Audio and CV inputs share one block of zeros, so a run may not be longer
// than the block size given to lv2_open.
void connect_fixed(Lv2Hosted& h, Lv2World& w) {
  w.silence.assign(static_cast<size_t>(w.block), 0.0f);
  w.sequence.assign(kSequenceStart / 8, 0);
  w.atom_out.assign(kSequenceStart / 8, 0);
  for (const Lv2PortInfo& p : h.ports)
    if (p.kind.rfind("control", 0) == 0) lilv_instance_connect_port(w.instance, p.index, &h.controls[p.index]);
  for (uint32_t i : w.audio_in) lilv_instance_connect_port(w.instance, i, w.silence.data());
  for (uint32_t i : w.cv_in) lilv_instance_connect_port(w.instance, i, w.silence.data());
  for (uint32_t i : w.atom_in) lilv_instance_connect_port(w.instance, i, w.sequence.data());
  for (uint32_t i : w.atom_outs) lilv_instance_connect_port(w.instance, i, w.atom_out.data());
  // This host renders offline: a plug-in's free-wheeling port says so.
  LilvNode* input = lilv_new_uri(w.world, LV2_CORE__InputPort);
  LilvNode* freewheel = lilv_new_uri(w.world, LV2_CORE__freeWheeling);
  if (const LilvPort* p = lilv_plugin_get_port_by_designation(w.plugin, input, freewheel)) {
    const uint32_t i = lilv_port_get_index(w.plugin, p);
    // This replaces the port's default value, so it has to come after describe_ports has filled
    // the controls.
    if (i < h.controls.size()) h.controls[i] = 1.0f;
  }
  lilv_node_free(freewheel);
  lilv_node_free(input);
}

LV2_Atom_Sequence* sequence_of(Lv2World& w) { return reinterpret_cast<LV2_Atom_Sequence*>(w.sequence.data()); }

// Leaves an empty but valid sequence. The atom size counts what follows the atom header, so with
// no events it is the 8 bytes of the sequence body.
void reset_sequence(Lv2World& w) {
  LV2_Atom_Sequence* s = sequence_of(w);
  s->atom.type = w.sequence_type;
  s->atom.size = sizeof(LV2_Atom_Sequence_Body);
  s->body.unit = w.frame_time;
  s->body.pad = 0;
  w.pending = 0;
}

int port_index(const Lv2Hosted& h, const char* symbol) {
  for (const Lv2PortInfo& p : h.ports)
    if (p.symbol == symbol && p.kind == "control in") return static_cast<int>(p.index);
  return -1;
}

// Called by lilv for each port value in a state or preset. Float, double and 32-bit integer values
// are converted to the float the port holds; an unknown symbol or another type leaves the current
// value as it was.
void set_port_value(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto& h = *static_cast<Lv2Hosted*>(user);
  const int i = port_index(h, symbol);
  if (i < 0 || !value) return;
  if (type == lv2_urid(h, LV2_ATOM__Float) && size == sizeof(float))
    std::memcpy(&h.controls[i], value, sizeof(float));
  else if (type == lv2_urid(h, LV2_ATOM__Double) && size == sizeof(double))
    h.controls[i] = static_cast<float>(*static_cast<const double*>(value));
  else if (type == lv2_urid(h, LV2_ATOM__Int) && size == sizeof(int32_t))
    h.controls[i] = static_cast<float>(*static_cast<const int32_t*>(value));
}

// Gives lilv a pointer to the live control value while a state is being saved, typed as a float.
// An unknown symbol gives null.
const void* get_port_value(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto& h = *static_cast<Lv2Hosted*>(user);
  const int i = port_index(h, symbol);
  if (i < 0) return nullptr;
  *size = sizeof(float);
  *type = lv2_urid(h, LV2_ATOM__Float);
  return &h.controls[i];
}

}  // namespace

// Owns one lilv state, so the last shared pointer to the snapshot frees it.
struct Lv2Snapshot {
  LilvState* state = nullptr;
  ~Lv2Snapshot() {
    if (state) lilv_state_free(state);
  }
};

Lv2Hosted::Lv2Hosted() = default;
Lv2Hosted::~Lv2Hosted() { lv2_close(*this); }

bool lv2_names_plugin(const std::string& what) {
  if (is_bundle_path(what)) return true;
  const size_t colon = what.find(':');
  // "C:/synth" has its colon at position 1 and is taken as a path; "urn:synth" has it at 3 and is
  // taken as a URI if the characters before it suit a scheme.
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive, not a scheme
  return std::all_of(what.begin(), what.begin() + colon, [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.';
  });
}

// Builds everything in a local Lv2World and hands it to `h` only at the end. Each early return
// therefore frees what was made, leaves `h.world` null and has put the reason in `h.error`.
// `h.worker` must be chosen before the call, since it decides both the offered features and
// whether the worker interface is looked up.
bool lv2_open(Lv2Hosted& h, const std::string& what, float rate, int32_t block) {
  lv2_close(h);
  h.error.clear();
  auto w = std::make_unique<Lv2World>();
  w->world = lilv_world_new();
  if (!w->world) {
    h.error = "lilv could not start";
    return false;
  }
  w->plugin = is_bundle_path(what) ? find_in_bundle(*w, what, h.error) : find_by_uri(*w, what, h.error);
  if (!w->plugin) return false;
  make_features(*w, block, h.worker);
  w->sequence_type = w->id(LV2_ATOM__Sequence);
  w->frame_time = w->id(LV2_ATOM__frameTime);
  w->midi_event = w->id(LV2_MIDI__MidiEvent);
  // Checked before instantiation, so a plug-in that needs something missing is never started.
  if (!features_supported(*w, h.error)) return false;
  h.uri = node_text(lilv_plugin_get_uri(w->plugin));
  h.name = take_text(lilv_plugin_get_name(w->plugin));
  h.author = take_text(lilv_plugin_get_author_name(w->plugin));
  h.bundle = node_text(lilv_plugin_get_bundle_uri(w->plugin));
  h.class_label = class_label(*w);
  PortClasses c{lilv_new_uri(w->world, LV2_CORE__InputPort), lilv_new_uri(w->world, LV2_CORE__OutputPort),
                lilv_new_uri(w->world, LV2_CORE__ControlPort), lilv_new_uri(w->world, LV2_CORE__AudioPort),
                lilv_new_uri(w->world, LV2_ATOM__AtomPort), lilv_new_uri(w->world, LV2_CORE__CVPort),
                lilv_new_uri(w->world, LV2_MIDI__MidiEvent), lilv_new_uri(w->world, LV2_CORE__connectionOptional)};
  const bool described = describe_ports(h, *w, c);
  for (LilvNode* n : {c.input, c.output, c.control, c.audio, c.atom, c.cv, c.midi, c.optional}) lilv_node_free(n);
  if (!described) return false;
  find_presets(h, *w);
  w->instance = lilv_plugin_instantiate(w->plugin, rate, w->features.data());
  if (!w->instance) {
    h.error = h.uri + ": the plug-in refused to start at " + std::to_string(static_cast<int>(rate)) + " Hz";
    return false;
  }
  if (h.worker != Lv2Worker::none)
    w->work = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(w->instance, LV2_WORKER__interface));
  h.sample_rate = rate;
  h.block_size = block;
  connect_fixed(h, *w);
  reset_sequence(*w);
  // Ports are connected and the sequence holds a valid header before activation, so the first run
  // finds every buffer in place.
  lilv_instance_activate(w->instance);
  h.world = std::move(w);
  return true;
}

void lv2_close(Lv2Hosted& h) {
  // Destroying the world frees the instance first, while the control array it points into still
  // exists.
  h.world.reset();
  h.ports.clear();
  h.presets.clear();
  h.controls.clear();
  h.outputs = h.inputs = 0;
}

// Appends events for the next run; several calls before one lv2_process add up. Events are stored
// in the order given, and an LV2 sequence must be in time order, so pass them by rising `delta`.
void lv2_send_midi(Lv2Hosted& h, const HostMidi* events, size_t count) {
  Lv2World& w = *h.world;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t len = midi_length(events[i].bytes[0]);
    // Events in a sequence are padded to 8 bytes. A three-byte message needs 16 + 3 = 19 bytes and
    // takes 24; the first event starts at byte 16, after the sequence header, and the second at
    // byte 40.
    const size_t room = (sizeof(LV2_Atom_Event) + len + 7) & ~size_t{7};
    const size_t used = sizeof(LV2_Atom_Sequence) + w.pending;
    // The starting 65536 bytes hold (65536 - 16) / 24 = 2730 events, and the next one doubles the
    // buffer. Resizing may move it, so the atom inputs are connected again.
    if (used + room > w.sequence.size() * 8) {
      w.sequence.resize(w.sequence.size() * 2);
      for (uint32_t p : w.atom_in) lilv_instance_connect_port(w.instance, p, w.sequence.data());
    }
    auto* bytes = reinterpret_cast<unsigned char*>(w.sequence.data()) + used;
    std::memset(bytes, 0, room);
    auto* ev = reinterpret_cast<LV2_Atom_Event*>(bytes);
    ev->time.frames = events[i].delta;
    ev->body.size = len;
    ev->body.type = w.midi_event;
    std::memcpy(ev + 1, events[i].bytes, len);
    w.pending += room;
    sequence_of(w)->atom.size = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) + w.pending);
  }
}

// Puts a caller-built atom, header included, in place of the queued sequence for the next run.
// `size` is the whole atom in bytes and is rounded up to full words when the buffer must grow.
// lv2_process resets the sequence afterwards, so the atom is seen by one run only.
void lv2_set_atom_input(Lv2Hosted& h, const void* atom, size_t size) {
  Lv2World& w = *h.world;
  if (size > w.sequence.size() * 8) {
    w.sequence.resize((size + 7) / 8);
    for (uint32_t p : w.atom_in) lilv_instance_connect_port(w.instance, p, w.sequence.data());
  }
  std::memcpy(w.sequence.data(), atom, size);
}

void lv2_process(Lv2Hosted& h, float** outputs, int32_t frames) {
  Lv2World& w = *h.world;
  for (size_t c = 0; c < w.audio_out.size(); ++c) lilv_instance_connect_port(w.instance, w.audio_out[c], outputs[c]);
  auto* out = reinterpret_cast<LV2_Atom*>(w.atom_out.data());
  // Before a run, an atom output's size tells the plug-in how much room follows the header, here
  // 65536 - 8 = 65528 bytes. The plug-in may overwrite it, so it is set again each time.
  out->size = static_cast<uint32_t>(w.atom_out.size() * 8 - sizeof(LV2_Atom));
  out->type = 0;
  lilv_instance_run(w.instance, static_cast<uint32_t>(frames));
  deliver_responses(w);
  // Comes after the run so that each event is played once, and leaves an empty sequence for a
  // block without MIDI.
  reset_sequence(w);
}

// Runs the requests queued so far in deferred mode. The request ring allows one consumer, so only
// one thread at a time may call this; responses wait for the end of the next run.
void lv2_do_work(Lv2Hosted& h) {
  Lv2World& w = *h.world;
  if (w.work) w.requests.drain([&](uint32_t size, const void* data) { call_work(w, size, data); });
}

// Resets the plug-in's running state as LV2 defines for activation, while port connections and
// control values stay as they are.
void lv2_restart(Lv2Hosted& h) {
  lilv_instance_deactivate(h.world->instance);
  lilv_instance_activate(h.world->instance);
}

bool lv2_apply_preset(Lv2Hosted& h, size_t i) {
  if (i >= h.presets.size()) return false;
  Lv2World& w = *h.world;
  LilvNode* uri = lilv_new_uri(w.world, h.presets[i].uri.c_str());
  LilvState* state = lilv_state_new_from_world(w.world, &w.map, uri);
  lilv_node_free(uri);
  if (!state) {
    h.error = "preset " + h.presets[i].label + " cannot be read";
    return false;
  }
  // Control values go through set_port_value into `h.controls`, and any further state goes to the
  // plug-in itself, which receives the same features as at instantiation.
  lilv_state_restore(state, w.instance, set_port_value, &h, 0, w.features.data());
  lilv_state_free(state);
  return true;
}

// Captures the control inputs through get_port_value together with the plug-in's own state. The
// null arguments are folders for state files, none of which is given. The result is null when lilv
// makes no state.
std::shared_ptr<Lv2Snapshot> lv2_save_state(Lv2Hosted& h) {
  Lv2World& w = *h.world;
  auto snap = std::make_shared<Lv2Snapshot>();
  snap->state = lilv_state_new_from_instance(w.plugin, w.instance, &w.map, nullptr, nullptr, nullptr, nullptr,
                                             get_port_value, &h, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             w.features.data());
  return snap->state ? snap : nullptr;
}

bool lv2_restore_state(Lv2Hosted& h, const Lv2Snapshot& snap) {
  if (!snap.state) return false;
  Lv2World& w = *h.world;
  lilv_state_restore(snap.state, w.instance, set_port_value, &h, 0, w.features.data());
  return true;
}

uint32_t lv2_urid(Lv2Hosted&, const char* uri) { return map_uri(nullptr, uri); }

void* lv2_instance_handle(Lv2Hosted& h) { return lilv_instance_get_handle(h.world->instance); }

const void* lv2_extension_data(Lv2Hosted& h, const char* uri) {
  return lilv_instance_get_extension_data(h.world->instance, uri);
}

const LV2_Feature* const* lv2_features(Lv2Hosted& h) { return h.world->features.data(); }
