// A hostile host against the built module, loaded as a DAW loads it: 48 kHz, 64-frame
// blocks, a held four-note chord of program 3.
//
//   1. Changes made on the audio thread itself, between two blocks, as hosts that automate
//      from their process thread do: the median and the worst time of the change and the
//      block after it, for every parameter (random values), for a program change, and for
//      the state requests (chunks loaded and handed out, a parameter's value and text).
//   2. Phases of real-time play (each block paced to its due time, a budget of 1333 µs)
//      while host threads call as fast as they can: none; setParameter with random values;
//      every parameter read and written back unchanged; setProgram; getChunk/setChunk; all
//      three storms at once; all three with the audio thread also making a setParameter
//      before every block; and the parameter storm, all three, and all three with the audio
//      thread's changes once more with values that keep the chord sounding, where every
//      silent block would be the edits' (`sounding_value`). Per phase: blocks over budget, silent blocks (notes held, every
//      sample zero) and how many of them the edits silenced, audio-side waits (blocks in
//      which the audio thread gave up the processor: it slept on something), the worst
//      block, and the host calls with their 99th percentile, their worst, and the worst of
//      those during which the calling thread was never preempted, overall and per kind of
//      call. Each host call is timed on its own (a state round trip is two calls), and the
//      bench's own bookkeeping (its logs growing, its wait for the audio thread's record
//      request) stays outside the time.
//
// Silent blocks are told apart by what the audio side was about to play. A random value can
// make the patch itself silent (a gain of 0, a wave form that builds no wave, an envelope
// that lets a held voice end), and the bench has to show which silent blocks the patch made
// and which (if any) the way the edits reached the audio side made. Around each block the
// audio thread asks for the current program's record and then the bank, as a host saving
// its song from its process thread does (getChunk: the plug-in serves it at once while the
// control lock is free and refuses it, without waiting, while another thread holds it; the
// bench asks again every 10 µs, for at most 300 µs before the block and until shortly
// before the next block after it). The record is all of the patch the sound depends on (a
// program change only chooses which record plays); the block's first piece plays the
// newest one published by then, after the first request or at its time.
//
// After the phase a fresh plug-in plays the phase twice more with no clock and no storm,
// each block with the same events: before each block the calls that had returned by the
// time its record was taken (once the record before the block, once the one after it) are
// made again in the order they returned, then those that had started by then while the
// plug-in's record still differs, and if it differs still (overlapping calls landed in
// another order) that record is loaded. Each replayed block is compared with the live one
// bit for bit: a change that lands one piece earlier or later, or a delay line cleared by
// another call, makes every later block differ, so the count shows for how long a replay
// follows the live run, while the record it plays is the live one at every block. A silent
// block is the patch's own when a replay plays it silent too. For one both replays play
// sounding, the records the plug-in may have held as it played are tried one by one on a
// fresh plug-in (each record taken around it, loaded again; each parameter change made in
// its time, on either; the record its program changes chose, from the banks taken around
// it; the record a state round trip took): one that silences the sound from the piece that
// takes it on makes the block the patch's too. The rest counts as silenced by the edits:
// an upper bound, which is 0 when edits silence nothing as long as the record the block
// played is among those tried.
//
// What the requests cost: the audio thread takes the control lock four times a block to
// copy a record and the bank, which the storms then wait for; `--no-records` leaves the
// requests and the attribution out, to measure that. A served request may also make the
// audio thread's own changes still waiting, work the block would otherwise do, so the time
// of each served request (and a wait in it) is counted into its block; the refused ones
// and the pauses between them are not. A block starts at most 300 µs after its due time
// while its first request is refused.
//
//   stress_bench [seconds per phase [quiet-midi]] [--no-records] [--module PATH]
//
// By default every block carries one MIDI event the sound ignores, so the audio side hands
// the engine an event in every block, as under a sequencer; `quiet-midi` leaves it out.
// `--module` plays another build of the module (an earlier commit, side by side).
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/hosted_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kRate = 48000.0f;
constexpr int32_t kFrames = 64;
constexpr double kBudgetUs = 1e6 * kFrames / kRate;
constexpr int32_t kProgram = 3;
constexpr int32_t kParams = 42;
constexpr int kEditRounds = 300;
constexpr uint8_t kChord[] = {48, 55, 60, 64};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Times kept by one thread; only that thread writes them.
struct Times {
  std::vector<double> us;
  double at(double q) {
    if (us.empty()) return 0.0;
    std::sort(us.begin(), us.end());
    return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))];
  }
};

// Voluntary context switches of the calling thread: the thread went to sleep on a lock, a
// condition or I/O (a preemption counts as involuntary and is not counted).
long voluntary_switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Involuntary ones: the thread was preempted (the machine's load, not the plug-in).
long involuntary_switches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nivcsw;
}

// Hosts run their audio thread at real-time priority; where this machine allows it, so does
// the bench, so that the storms compete with the audio side for the plug-in and not for the
// processor.
bool audio_priority(bool on) {
  sched_param p{};
  p.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) + 10 : 0;
  return pthread_setschedparam(pthread_self(), on ? SCHED_FIFO : SCHED_OTHER, &p) == 0;
}

struct Output {
  std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
  float* out[2] = {left.data(), right.data()};
  bool silent() const {
    for (int32_t i = 0; i < kFrames; ++i)
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
  }
};

void hold_chord(HostedPlugin& h) {
  std::vector<HostMidi> on;
  for (uint8_t n : kChord) on.push_back(HostMidi{0, {0x90, n, 100}});
  hosted_send_midi(h, on.data(), on.size());
}

// The bank as the module starts with it.
std::vector<unsigned char> factory_bank;

// A fresh plug-in of the module, prepared for the bench's rate and blocks and switched on;
// the bench's host renders in real time, as a DAW playing live does.
bool open_plugin(HostedPlugin& h, const std::string& module) {
  if (!hosted_open(h, module)) {
    std::fprintf(stderr, "stress_bench: %s\n", h.error.c_str());
    return false;
  }
  h.realtime = true;
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kFrames);
  hosted_resume(h);
  return true;
}

// Loads the factory bank again, selects the program and plays until the chord has settled
// in, so a phase starts from the same sound and the same costs whatever the phase before
// left in the records.
void settle(HostedPlugin& h, Output& o) {
  const HostMidi off{0, {0xB0, 123, 0}};
  hosted_send_midi(h, &off, 1);
  hosted_process(h, nullptr, o.out, kFrames);
  hosted_set_chunk(h, factory_bank.data(), factory_bank.size(), false);
  hosted_dispatch(h, effSetProgram, 0, kProgram);
  hold_chord(h);
  for (int i = 0; i < 200; ++i) hosted_process(h, nullptr, o.out, kFrames);
}

// ---- 1. changes made on the audio thread

struct EditCost {
  double median, worst;
};

EditCost cost_of(HostedPlugin& h, Output& o, const std::function<void(int)>& change) {
  Times t;
  for (int r = 0; r < kEditRounds; ++r) {
    const Clock::time_point a = Clock::now();
    change(r);
    hosted_process(h, nullptr, o.out, kFrames);
    t.us.push_back(micros(Clock::now() - a));
  }
  return {t.at(0.5), t.at(1.0)};
}

// The state requests a host may make from its process thread, with the host's bytes made
// beforehand: a preset chunk of a random factory record, the factory bank turned by a random
// number of records (so the current record changes), a preset whose header is refused, the
// state handed out, and a parameter's value and text. Each starts from the settled chord.
template <typename Row>
void state_requests(HostedPlugin& h, Output& o, const Row& row) {
  constexpr size_t kRecord = 312;
  const size_t records = factory_bank.size() / kRecord;
  std::vector<std::vector<unsigned char>> banks(records, factory_bank);
  for (size_t r = 0; r < records; ++r)
    std::rotate(banks[r].begin(), banks[r].begin() + static_cast<long>(r * kRecord), banks[r].end());
  std::vector<unsigned char> refused(factory_bank.begin(), factory_bank.begin() + kRecord);
  refused[0] ^= 1;
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(1, records - 1);
  std::uniform_int_distribution<int32_t> param(0, kParams - 1);
  void* data = nullptr;
  char text[64];
  const auto settled = [&](const char* name, const std::function<void(int)>& request) {
    settle(h, o);
    row(name, cost_of(h, o, request));
  };
  settled("setChunk, preset", [&](int) { hosted_set_chunk(h, &factory_bank[pick(rng) * kRecord], kRecord, true); });
  settled("setChunk, bank", [&](int) {
    const std::vector<unsigned char>& b = banks[pick(rng)];
    hosted_set_chunk(h, b.data(), b.size(), false);
  });
  std::vector<unsigned char> same;
  settled("setChunk, the same preset again", [&](int r) {
    if (r == 0) same = hosted_get_chunk(h, true);
    hosted_set_chunk(h, same.data(), same.size(), true);
  });
  settled("setChunk, refused", [&](int) { hosted_set_chunk(h, refused.data(), refused.size(), true); });
  settled("getChunk, preset", [&](int) { hosted_dispatch(h, effGetChunk, 1, 0, &data); });
  settled("getChunk, bank", [&](int) { hosted_dispatch(h, effGetChunk, 0, 0, &data); });
  settled("getParameter and getParameterDisplay", [&](int) {
    const int32_t p = param(rng);
    hosted_get_param(h, p);
    hosted_dispatch(h, effGetParamDisplay, p, 0, text);
  });
  settle(h, o);
}

void audio_thread_edits(HostedPlugin& h) {
  Output o;
  settle(h, o);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> program(1, 32);
  std::printf("Changes on the audio thread: the change and the next block, µs (budget %.0f)\n\n", kBudgetUs);
  std::printf("| change | median | worst |\n|---|---|---|\n");
  const auto row = [](const char* name, EditCost c) { std::printf("| %s | %.1f | %.1f |\n", name, c.median, c.worst); };
  row("none", cost_of(h, o, [](int) {}));
  double worst = 0.0;
  for (int32_t p = 0; p < kParams; ++p) {
    const EditCost c = cost_of(h, o, [&](int) { hosted_set_param(h, p, unit(rng)); });
    worst = std::max(worst, c.worst);
    char name[8];
    std::snprintf(name, sizeof name, "P%d", static_cast<int>(p));
    row(name, c);
  }
  row("program", cost_of(h, o, [&](int) { hosted_dispatch(h, effSetProgram, 0, program(rng)); }));
  state_requests(h, o, row);
  std::printf("\nworst over all parameters: %.1f µs\n\n", worst);
}

// ---- 2. real-time play under storms

// One host call that changes the patch, as the replay makes it again: what it was and when
// it ran (µs since the phase started). A state round trip is two: the state taken, then the
// same state given back (`index` pairs them).
struct Call {
  enum class Kind : uint8_t { param, program, get_state, set_state } kind;
  bool preset;
  int32_t index;
  float value;
  double from, to;
};

// The host calls the storms make, each timed on its own (a state round trip is two calls).
enum class HostKind : uint8_t { set_parameter, get_parameter, set_program, get_chunk, set_chunk };
constexpr int kHostKinds = 5;
constexpr const char* kHostKindNames[kHostKinds] = {"setParameter", "getParameter", "setProgram", "getChunk",
                                                    "setChunk"};

// What one thread's host calls took: every call, and per kind the worst and the worst
// during which the thread was never preempted.
struct CallTimes {
  Times all;
  int64_t count[kHostKinds] = {};
  double worst[kHostKinds] = {};
  double unpreempted[kHostKinds] = {};
};

// The calls of one thread; only that thread writes it while the phase runs.
struct CallLog {
  Clock::time_point start;
  std::vector<Call> calls;
  CallTimes times;
  double now() const { return micros(Clock::now() - start); }
  // Makes one host call and times it; the bookkeeping stays outside the time.
  template <class F>
  void timed(HostKind kind, F call) {
    const long preempted = involuntary_switches();
    const Clock::time_point a = Clock::now();
    call();
    const double us = micros(Clock::now() - a);
    const bool never_preempted = involuntary_switches() == preempted;
    const int k = static_cast<int>(kind);
    times.all.us.push_back(us);
    ++times.count[k];
    times.worst[k] = std::max(times.worst[k], us);
    if (never_preempted) times.unpreempted[k] = std::max(times.unpreempted[k], us);
  }
};

// How long the audio thread keeps asking for a record another thread's hold refuses.
constexpr auto kRequestPatience = std::chrono::microseconds(300);
// Banks kept for the silent blocks of one phase (10 KB each).
constexpr int kKeptBanks = 2000;

// A program's record as a preset getChunk hands it out; size 0 while none was served.
constexpr VstIntPtr kRecordRoom = 512;
struct Record {
  VstIntPtr size = 0;
  unsigned char bytes[kRecordRoom] = {};
};

bool same_record(const Record& a, const Record& b) {
  return a.size == b.size && std::memcmp(a.bytes, b.bytes, static_cast<size_t>(a.size)) == 0;
}

// The plug-in hands every getChunk caller the same room, valid until the next request, so
// the storm's state round trip and the audio thread's record requests must not overlap, or
// one copies bytes the other's request is overwriting. Each side announces its request and
// then looks at the other's (with sequentially consistent atomics at least one of two
// overlapping requests sees the other): the storm waits for the audio thread's request to
// end; the audio thread, which never waits, takes its own as refused.
struct ChunkRoom {
  std::atomic<bool> storm{false}, audio{false};
};
ChunkRoom chunk_room;

std::vector<unsigned char> storm_get_chunk(HostedPlugin& h, bool preset, CallLog& log) {
  chunk_room.storm.store(true);
  while (chunk_room.audio.load()) std::this_thread::yield();
  std::vector<unsigned char> state;
  log.timed(HostKind::get_chunk, [&] { state = hosted_get_chunk(h, preset); });
  chunk_room.storm.store(false);
  return state;
}

// The whole bank, as a bank getChunk hands it out; size 0 while none was served.
constexpr VstIntPtr kBankRoom = 16384;
struct Bank {
  VstIntPtr size = 0;
  unsigned char bytes[kBankRoom] = {};
};

// A getChunk made on the audio thread into `room`; false when refused.
bool audio_get_chunk(HostedPlugin& h, bool preset, unsigned char* room, VstIntPtr cap, VstIntPtr& size) {
  chunk_room.audio.store(true);
  bool served = false;
  if (!chunk_room.storm.load()) {
    void* data = nullptr;
    size = hosted_dispatch(h, effGetChunk, preset ? 1 : 0, 0, &data);
    served = data != nullptr && size > 0 && size <= cap;
    if (served) std::memcpy(room, data, static_cast<size_t>(size));
  }
  chunk_room.audio.store(false);
  if (!served) size = 0;
  return served;
}

// The time of the served request and whether the thread slept in it; 0 when none was served.
struct Served {
  double us = 0.0;
  bool waited = false;
};

// The audio thread asks for the record again every 10 µs until it is served or `give_up`,
// and then once for the bank (the records of the programs a change may choose). `at` is when
// the served request began (µs on the phase's clock).
Served take_record(HostedPlugin& h, Record& r, Bank& bank, Clock::time_point give_up, const CallLog& clock,
                   double& at) {
  for (;;) {
    const long switches = voluntary_switches();
    const Clock::time_point a = Clock::now();
    if (audio_get_chunk(h, true, r.bytes, kRecordRoom, r.size)) {
      audio_get_chunk(h, false, bank.bytes, kBankRoom, bank.size);
      at = micros(a - clock.start);
      return {micros(Clock::now() - a), voluntary_switches() != switches};
    }
    if (Clock::now() >= give_up) return {};
    std::this_thread::sleep_for(std::chrono::microseconds(10));
  }
}

// What the live run played in one block, and the records taken just before and after it.
struct LiveBlock {
  Record before, after;
  double before_at = 0.0, after_at = 0.0;  // when each request that was served began (µs)
  // Of a silent block: the banks served nearest before and after it, where kept.
  int32_t kept[2] = {-1, -1};
  uint64_t bits = 0;  // a hash of the block's output bits
  bool silent = false;
};

struct Span {
  double from, to;
};

// The time between the two requests around block b (from the last served one before it to
// the first served one after it, when one of them was refused).
Span window_of(const std::vector<LiveBlock>& live, size_t b) {
  const LiveBlock& l = live[b];
  Span w{0.0, 1e300};
  for (size_t k = b + 1; k-- > 0;)
    if (const LiveBlock& m = live[k]; k < b && m.after.size > 0) {
      w.from = m.after_at;
      break;
    } else if (m.before.size > 0) {
      w.from = m.before_at;
      break;
    }
  if (l.after.size > 0) {
    w.to = l.after_at;
  } else {
    for (size_t k = b + 1; k < live.size(); ++k)
      if (live[k].before.size > 0) {
        w.to = live[k].before_at;
        break;
      }
  }
  return w;
}

bool in_window(const Call& c, Span w) { return c.to >= w.from && c.from <= w.to; }

uint64_t output_hash(const Output& o) {
  uint64_t x = 1469598103934665603ull;
  for (const std::vector<float>* v : {&o.left, &o.right})
    for (float f : *v) {
      uint32_t u = 0;
      std::memcpy(&u, &f, sizeof u);
      x = (x ^ u) * 1099511628211ull;
    }
  return x;
}

using HostCall = std::function<void(HostedPlugin&, std::mt19937&, CallLog&)>;

struct Phase {
  const char* name;
  std::vector<HostCall> calls;  // one thread each
  bool audio_edits;             // the audio thread makes a setParameter before each block
  bool sounding = false;        // parameter values keep the chord sounding (see `sounding_value`)
};

struct Result {
  int64_t blocks = 0, over = 0, silent = 0, waits = 0, host_calls = 0;
  double worst_block_us = 0.0, worst_call_us = 0.0, p99_call_us = 0.0, worst_unpreempted_us = 0.0;
  CallTimes by_kind;  // every thread's calls, per kind
  // How the silent blocks were told apart (see the top): those a replay plays silent too,
  // those a record tried on its own explains, the rest (silenced by the edits, at most) and
  // of these the ones whose two records were the same and those with neither served; blocks each replay (before, after)
  // played bit for bit as live, records it loaded, blocks it played silent; blocks whose
  // two records differ; requests never served; the slowest served request.
  bool attributed = false;
  int64_t patch_silent = 0, moment_silent = 0, by_edits = 0, by_edits_steady = 0, by_edits_unseen = 0;
  int64_t identical[2] = {0, 0}, replay_silent[2] = {0, 0}, loaded[2] = {0, 0};
  int64_t changed = 0, refused = 0;
  double worst_request_us = 0.0;
};

void make_again(HostedPlugin& h, const Call& c, std::map<int32_t, std::vector<unsigned char>>& taken) {
  switch (c.kind) {
    case Call::Kind::param: hosted_set_param(h, c.index, c.value); return;
    case Call::Kind::program: hosted_dispatch(h, effSetProgram, 0, c.index); return;
    case Call::Kind::get_state: taken[c.index] = hosted_get_chunk(h, c.preset); return;
    case Call::Kind::set_state: {
      const auto it = taken.find(c.index);
      if (it == taken.end()) return;
      if (!it->second.empty()) hosted_set_chunk(h, it->second.data(), it->second.size(), c.preset);
      taken.erase(it);
      return;
    }
  }
}

bool held_record(HostedPlugin& h, Record& r) {
  const std::vector<unsigned char> held = hosted_get_chunk(h, true);
  if (held.empty() || held.size() > static_cast<size_t>(kRecordRoom)) return false;
  r.size = static_cast<VstIntPtr>(held.size());
  std::memcpy(r.bytes, held.data(), held.size());
  return true;
}

// One replay (see the top): before each block the calls that had returned by the time the
// record taken before it (or, `after`, after it) was served are made again, in the order
// they returned; while the plug-in's record still differs from that one, the calls that had
// started by then follow, one at a time; and if it differs still (overlapping calls landed
// in another order), that record is loaded. Marks the blocks played silent and counts the
// blocks played bit for bit as live and the records loaded.
struct Replayed {
  std::vector<bool> silent;
  int64_t identical = 0, loaded = 0;
};

Replayed replay(const std::string& module, const std::vector<CallLog>& logs, const std::vector<LiveBlock>& live,
                bool after, bool events) {
  Replayed out;
  out.silent.assign(live.size(), false);
  HostedPlugin h;
  if (!open_plugin(h, module)) return out;
  std::vector<Call> calls;
  for (const CallLog& l : logs) calls.insert(calls.end(), l.calls.begin(), l.calls.end());
  std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.to < b.to; });
  Output o;
  settle(h, o);
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  std::map<int32_t, std::vector<unsigned char>> taken;
  Record held;
  size_t next = 0;
  for (size_t b = 0; b < live.size(); ++b) {
    const Record& want = after ? live[b].after : live[b].before;
    const double at = after ? live[b].after_at : live[b].before_at;
    if (want.size > 0) {
      while (next < calls.size() && calls[next].to < at) make_again(h, calls[next++], taken);
      bool same = held_record(h, held) && same_record(held, want);
      while (!same && next < calls.size() && calls[next].from < at) {
        make_again(h, calls[next++], taken);
        same = held_record(h, held) && same_record(held, want);
      }
      if (!same) {
        hosted_set_chunk(h, want.bytes, static_cast<size_t>(want.size), true);
        ++out.loaded;
      }
    }
    if (events) hosted_send_midi(h, &pressure, 1);
    hosted_process(h, nullptr, o.out, kFrames);
    out.silent[b] = o.silent();
    if (output_hash(o) == live[b].bits) ++out.identical;
  }
  hosted_close(h);
  return out;
}

// A record the plug-in may have held as a block played, tried on its own: a fresh plug-in
// holds the chord with `base`, then makes the call (a parameter change) or loads the record
// and plays one block. True when that block is silent: the record silences the sound from
// the piece that takes it on. A load, like a program change, starts the echo and chorus
// lines silent, so a record that silences the voices (a gain of 0, a wave form that builds
// no wave) is tried with no tail behind it, as the live run may have played it while the
// replays, whose lines were last cleared elsewhere, played a tail.
struct Moment {
  const Record* base;
  const Record* record;  // or, when null, the parameter change
  int32_t index;
  float value;
};

bool silent_at_once(HostedPlugin& h, const Moment& m, bool events) {
  Output o;
  settle(h, o);
  hosted_set_chunk(h, m.base->bytes, static_cast<size_t>(m.base->size), true);
  for (int i = 0; i < 20; ++i) hosted_process(h, nullptr, o.out, kFrames);
  if (m.record)
    hosted_set_chunk(h, m.record->bytes, static_cast<size_t>(m.record->size), true);
  else
    hosted_set_param(h, m.index, m.value);
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  if (events) hosted_send_midi(h, &pressure, 1);
  hosted_process(h, nullptr, o.out, kFrames);
  return o.silent();
}

// The records the plug-in may have held as block b played: either record taken around it,
// loaded again; and those the calls running meanwhile may have left current for a moment,
// too briefly for either request to see: each parameter change of that time made on either
// record; for a program change, that program's record in the banks taken around the block;
// for a state given back, the records taken nearest to the moment that state was taken.
std::vector<Moment> moments_of(const std::vector<CallLog>& logs, const std::vector<LiveBlock>& live,
                               const std::vector<Bank>& kept, size_t b, std::vector<Record>& records) {
  const LiveBlock& l = live[b];
  const Span w = window_of(live, b);
  records.clear();
  records.reserve(64);  // the moments point into it
  const auto add = [&](const Record& r) {
    if (r.size > 0 && records.size() < records.capacity()) records.push_back(r);
  };
  const auto nearest = [&](double at, bool later) {
    const Record* best = nullptr;
    double gap = 1e300;
    for (size_t k = b > 64 ? b - 64 : 0; k < std::min(live.size(), b + 2); ++k)
      for (int i = 0; i < 2; ++i) {
        const Record& r = i == 0 ? live[k].before : live[k].after;
        const double t = i == 0 ? live[k].before_at : live[k].after_at;
        if (r.size == 0 || (later ? t < at : t > at) || std::abs(t - at) >= gap) continue;
        gap = std::abs(t - at);
        best = &r;
      }
    if (best) add(*best);
  };
  const VstIntPtr size = l.before.size > 0 ? l.before.size : l.after.size;
  for (const CallLog& log : logs)
    for (size_t i = 0; i < log.calls.size(); ++i) {
      const Call& c = log.calls[i];
      if (!in_window(c, w)) continue;
      if (c.kind == Call::Kind::program) {
        for (int32_t k : l.kept) {
          if (k < 0 || size == 0) continue;
          const Bank& bank = kept[static_cast<size_t>(k)];
          Record r;
          r.size = size;
          const size_t at = static_cast<size_t>(c.index) * static_cast<size_t>(r.size);
          if (at + static_cast<size_t>(r.size) > static_cast<size_t>(bank.size)) continue;
          std::memcpy(r.bytes, bank.bytes + at, static_cast<size_t>(r.size));
          add(r);
        }
      } else if (c.kind == Call::Kind::set_state && i > 0 && log.calls[i - 1].kind == Call::Kind::get_state) {
        nearest(log.calls[i - 1].to, false);
        nearest(log.calls[i - 1].from, true);
      }
    }
  // A request refused on both sides of the block leaves the records served nearest to it,
  // at the window's ends.
  const Record* bases[2] = {&l.before, &l.after};
  for (size_t k = b; bases[0]->size == 0 && k-- > 0;)
    bases[0] = live[k].after.size > 0 ? &live[k].after : &live[k].before;
  for (size_t k = b + 1; bases[1]->size == 0 && k < live.size(); ++k) bases[1] = &live[k].before;
  std::vector<Moment> out;
  for (const Record* base : bases) {
    if (base->size == 0) continue;
    out.push_back({base, base, 0, 0.0f});
    for (const CallLog& log : logs)
      for (const Call& c : log.calls)
        if (c.kind == Call::Kind::param && in_window(c, w)) out.push_back({base, nullptr, c.index, c.value});
    for (const Record& r : records) out.push_back({base, &r, 0, 0.0f});
  }
  return out;
}

void attribute_silence(const std::string& module, const std::vector<CallLog>& logs,
                       const std::vector<LiveBlock>& live, const std::vector<Bank>& kept, bool events, Result& r) {
  const Replayed first = replay(module, logs, live, false, events);
  const Replayed second = replay(module, logs, live, true, events);
  const std::vector<bool>& early = first.silent;
  const std::vector<bool>& late = second.silent;
  r.identical[0] = first.identical;
  r.identical[1] = second.identical;
  r.loaded[0] = first.loaded;
  r.loaded[1] = second.loaded;
  r.attributed = true;
  HostedPlugin trial;
  bool trial_open = false;
  std::vector<Record> held;
  for (size_t b = 0; b < live.size(); ++b) {
    const LiveBlock& l = live[b];
    const bool steady = l.before.size > 0 && same_record(l.before, l.after);
    if (l.before.size > 0 && l.after.size > 0 && !steady) ++r.changed;
    r.replay_silent[0] += early[b];
    r.replay_silent[1] += late[b];
    if (!l.silent) continue;
    if (early[b] || late[b]) {
      ++r.patch_silent;
      continue;
    }
    if (!trial_open) trial_open = open_plugin(trial, module);
    bool moment = false;
    if (trial_open)
      for (const Moment& m : moments_of(logs, live, kept, b, held))
        if ((moment = silent_at_once(trial, m, events))) break;
    if (moment) {
      ++r.moment_silent;
    } else {
      ++r.by_edits;
      if (steady) ++r.by_edits_steady;
      if (l.before.size == 0 && l.after.size == 0) ++r.by_edits_unseen;
    }
  }
  if (trial_open) hosted_close(trial);
}

// A random value that keeps the held chord sounding: a wave form that builds a wave ("Sin"
// to "Sin-X"), a gain of at least a quarter, envelope levels of at least 0.6 (so no held
// voice ends), and no sound otherwise left out. With such values no silent block can be the
// patch's own, so in the phases that use them every silent block is one the way the edits
// reached the audio side made, and no replay has to tell: the count itself must be 0.
float sounding_value(int32_t index, float v) {
  switch (index) {
    case 0: return 0.1f + v * 0.49f;                      // types 1 to 5
    case 39: return 0.25f + v * 0.75f;                    // gain
    case 25: case 26: case 27: case 28: case 29: return 0.6f + v * 0.4f;  // levels
    default: return v;
  }
}

Result run_phase(HostedPlugin& h, const std::string& module, const Phase& phase, double seconds, bool events,
                 bool realtime, bool records) {
  Output o;
  settle(h, o);

  Result r;
  const int64_t blocks = static_cast<int64_t>(seconds * kRate / kFrames);
  // Made (and so written) before the phase starts: the audio thread touches no fresh page.
  std::vector<LiveBlock> live(records ? static_cast<size_t>(blocks) : 0);
  // The banks taken around the block being played (`taking`), the one served last before it
  // (`last`), the silent blocks whose request after them was refused (`waiting`: they keep
  // the next bank served), and the banks kept for silent blocks (room for a bounded number).
  std::vector<Bank> taking(records ? 2 : 0), last(records ? 1 : 0);
  std::vector<LiveBlock*> waiting;
  waiting.reserve(64);
  std::vector<Bank> kept(records ? static_cast<size_t>(kKeptBanks) : 0);
  size_t kept_count = 0;
  std::atomic<bool> done{false};
  std::vector<CallLog> logs(phase.calls.size() + 1);
  const Clock::time_point start = Clock::now();
  for (CallLog& l : logs) l.start = start;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < phase.calls.size(); ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(1234 + t));
      while (!done.load(std::memory_order_relaxed)) phase.calls[t](h, rng, logs[t]);
    });

  if (realtime) audio_priority(true);
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  CallLog& own = logs.back();
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(kBudgetUs));
  // Channel pressure 0 in the middle of every block: the sound ignores it, the engine is
  // handed it.
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  for (int64_t b = 0; b < blocks; ++b) {
    std::this_thread::sleep_until(start + b * period);  // a late block starts at once
    // The block's time: its own parts and the requests served around it (see the top).
    double us = 0.0;
    bool waited = false;
    const auto timed = [&](const auto& work) {
      const long switches = voluntary_switches();
      const Clock::time_point a = Clock::now();
      work();
      us += micros(Clock::now() - a);
      waited = waited || voluntary_switches() != switches;
    };
    const auto request = [&](Record& into, Bank& bank, double& at, Clock::time_point give_up) {
      const Served s = take_record(h, into, bank, give_up, own, at);
      us += s.us;
      waited = waited || s.waited;
      r.worst_request_us = std::max(r.worst_request_us, s.us);
      if (into.size == 0) ++r.refused;
    };
    if (phase.audio_edits)
      timed([&] {
        const int32_t i = index(rng);
        const float u = unit(rng);
        const float v = phase.sounding ? sounding_value(i, u) : u;
        const double from = own.now();
        hosted_set_param(h, i, v);
        own.calls.push_back({Call::Kind::param, false, i, v, from, own.now()});
      });
    LiveBlock* l = records ? &live[static_cast<size_t>(b)] : nullptr;
    if (l) request(l->before, taking[0], l->before_at, Clock::now() + kRequestPatience);
    timed([&] {
      if (events) hosted_send_midi(h, &pressure, 1);
      hosted_process(h, nullptr, o.out, kFrames);
    });
    if (l) {
      // After the block the request may wait longer, up to shortly before the next block.
      const Clock::time_point next = start + (b + 1) * period;
      request(l->after, taking[1], l->after_at, std::max(Clock::now() + kRequestPatience, next - kRequestPatience));
      l->bits = output_hash(o);
      l->silent = o.silent();
      const auto keep = [&](const Bank& bank, int32_t& into) {
        if (bank.size == 0 || kept_count == kept.size()) return;
        kept[kept_count] = bank;
        into = static_cast<int32_t>(kept_count++);
      };
      const Bank& first = taking[0].size > 0 ? taking[0] : taking[1];
      if (first.size > 0) {
        for (LiveBlock* w : waiting) keep(first, w->kept[1]);
        waiting.clear();
      }
      if (l->silent) {
        keep(taking[0].size > 0 ? taking[0] : last[0], l->kept[0]);
        keep(taking[1], l->kept[1]);
        if (taking[1].size == 0 && waiting.size() < waiting.capacity()) waiting.push_back(l);
      }
      const Bank& newest = taking[1].size > 0 ? taking[1] : taking[0];
      if (newest.size > 0) last[0] = newest;
      for (Bank& t : taking) t.size = 0;
    }
    if (waited) ++r.waits;
    r.worst_block_us = std::max(r.worst_block_us, us);
    if (us > kBudgetUs) ++r.over;
    if (o.silent()) ++r.silent;
  }
  if (realtime) audio_priority(false);
  done.store(true);
  for (std::thread& t : threads) t.join();
  r.blocks = blocks;
  if (records) attribute_silence(module, logs, live, kept, events, r);
  CallTimes& all = r.by_kind;
  for (size_t t = 0; t < phase.calls.size(); ++t) {
    const CallTimes& c = logs[t].times;
    all.all.us.insert(all.all.us.end(), c.all.us.begin(), c.all.us.end());
    for (int k = 0; k < kHostKinds; ++k) {
      all.count[k] += c.count[k];
      all.worst[k] = std::max(all.worst[k], c.worst[k]);
      all.unpreempted[k] = std::max(all.unpreempted[k], c.unpreempted[k]);
      r.worst_unpreempted_us = std::max(r.worst_unpreempted_us, c.unpreempted[k]);
    }
  }
  r.host_calls = static_cast<int64_t>(all.all.us.size());
  r.p99_call_us = all.all.at(0.99);
  r.worst_call_us = all.all.at(1.0);
  return r;
}

// A random parameter set to a random value, or to a sounding one (`sounding_value`).
void set_parameter_at_random(HostedPlugin& h, std::mt19937& rng, CallLog& log, bool sounding) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  const int32_t i = index(rng);
  const float u = value(rng);
  const float v = sounding ? sounding_value(i, u) : u;
  const double from = log.now();
  log.timed(HostKind::set_parameter, [&] { hosted_set_param(h, i, v); });
  log.calls.push_back({Call::Kind::param, false, i, v, from, log.now()});
}

void set_random_parameter(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  set_parameter_at_random(h, rng, log, false);
}

void set_sounding_parameter(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  set_parameter_at_random(h, rng, log, true);
}

void set_random_program(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  std::uniform_int_distribution<int32_t> program(1, 32);
  const int32_t p = program(rng);
  const double from = log.now();
  log.timed(HostKind::set_program, [&] { hosted_dispatch(h, effSetProgram, 0, p); });
  log.calls.push_back({Call::Kind::program, false, p, 0.0f, from, log.now()});
}

// A host saving and reloading its song: the current program's state, every eighth time the
// whole bank.
void chunk_round_trip(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  const bool preset = rng() % 8 != 0;
  const int32_t trip = static_cast<int32_t>(log.calls.size());
  const double from = log.now();
  const std::vector<unsigned char> state = storm_get_chunk(h, preset, log);
  const double got = log.now();
  if (state.empty()) return;
  log.timed(HostKind::set_chunk, [&] { hosted_set_chunk(h, state.data(), state.size(), preset); });
  log.calls.push_back({Call::Kind::get_state, preset, trip, 0.0f, from, got});
  log.calls.push_back({Call::Kind::set_state, preset, trip, 0.0f, got, log.now()});
}

// A control surface or a song load writing back what the plug-in already holds: no change
// for the replay to make.
void write_back_unchanged(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  const int32_t i = index(rng);
  float v = 0.0f;
  log.timed(HostKind::get_parameter, [&] { v = hosted_get_param(h, i); });
  log.timed(HostKind::set_parameter, [&] { hosted_set_param(h, i, v); });
}

// "setProgram 1.20 (0.90), …" for the kinds the phase called.
std::string per_kind(const CallTimes& c) {
  std::string out;
  for (int k = 0; k < kHostKinds; ++k) {
    if (c.count[k] == 0) continue;
    char cell[64];
    std::snprintf(cell, sizeof cell, "%s%s %.2f (%.2f)", out.empty() ? "" : ", ", kHostKindNames[k],
                  c.worst[k] / 1000.0, c.unpreempted[k] / 1000.0);
    out += cell;
  }
  return out.empty() ? "—" : out;
}

long long ll(int64_t v) { return static_cast<long long>(v); }

void print_attribution(const Phase& p, const Result& r) {
  std::printf("| %s | %lld | %lld | %lld | %lld | %lld | %lld | %lld / %lld | %lld / %lld | %lld / %lld | %lld | "
              "%lld | %.1f µs |\n",
              p.name, ll(r.silent), ll(r.patch_silent), ll(r.moment_silent), ll(r.by_edits), ll(r.by_edits_steady),
              ll(r.by_edits_unseen), ll(r.identical[0]), ll(r.identical[1]), ll(r.loaded[0]), ll(r.loaded[1]),
              ll(r.replay_silent[0]), ll(r.replay_silent[1]), ll(r.changed), ll(r.refused), r.worst_request_us);
}

bool storms(const std::string& module, double seconds, bool events, bool records) {
  const bool realtime = audio_priority(true) && audio_priority(false);
  const std::vector<HostCall> all_three = {set_random_parameter, set_random_program, chunk_round_trip};
  const std::vector<HostCall> sounding_three = {set_sounding_parameter, set_random_program, chunk_round_trip};
  const Phase phases[] = {
      {"no host calls", {}, false},
      {"setParameter storm (random values)", {set_random_parameter}, false},
      {"parameters written back unchanged", {write_back_unchanged}, false},
      {"setProgram storm", {set_random_program}, false},
      {"getChunk/setChunk storm", {chunk_round_trip}, false},
      {"all three at once", all_three, false},
      {"all three, and setParameter on the audio thread", all_three, true},
      {"setParameter storm, sounding values", {set_sounding_parameter}, false, true},
      {"all three, sounding values", sounding_three, false, true},
      {"all three, sounding values, and setParameter on the audio thread", sounding_three, true, true},
  };
  std::printf("Real-time play: %d frames at %.0f Hz, budget %.0f µs per block, %.1f s per phase, program %d, "
              "%zu held notes, %s, audio thread at %s priority, %s\n\n",
              kFrames, kRate, kBudgetUs, seconds, kProgram, sizeof kChord,
              events ? "one MIDI event per block" : "no MIDI events during a phase", realtime ? "real-time" : "normal",
              records ? "the record taken before and after each block" : "no records taken");
  std::printf("| phase | blocks over budget | silent blocks | silenced by edits, at most | "
              "audio-side waits | worst block | host calls | 99th percentile call | worst host call | "
              "worst call not preempted | worst per call kind, ms (not preempted) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Result> results;
  for (const Phase& p : phases) {
    // Each phase and each replay plays a plug-in of its own, fresh from the module, so a
    // replay starts from the same state of every voice, line and oscillator as the live run.
    HostedPlugin h;
    if (!open_plugin(h, module)) return false;
    const Result r = run_phase(h, module, p, seconds, events, realtime, records);
    hosted_close(h);
    results.push_back(r);
    char by_edits[24] = "—";
    if (r.attributed) std::snprintf(by_edits, sizeof by_edits, "%lld", ll(r.by_edits));
    std::printf("| %s | %lld of %lld | %lld | %s | %lld | %.2f ms | %lld | %.2f ms | %.2f ms | %.2f ms | %s |\n",
                p.name, ll(r.over), ll(r.blocks), ll(r.silent), by_edits, ll(r.waits), r.worst_block_us / 1000.0,
                ll(r.host_calls), r.p99_call_us / 1000.0, r.worst_call_us / 1000.0, r.worst_unpreempted_us / 1000.0,
                per_kind(r.by_kind).c_str());
    std::fflush(stdout);
  }
  if (!records) return true;
  std::printf("\nSilent blocks told apart by the records taken around each block, and how closely the replays "
              "follow the live run:\n\n");
  std::printf("| phase | silent blocks | the patch's (silent in a replay) | a record held for a moment | "
              "silenced by edits, at most | of those with one record | of those with no record served | "
              "replayed bit for bit (before / after) | records loaded by the replays (before / after) | "
              "silent in the replays (before / after) | blocks whose two records differ | requests refused | "
              "worst served request |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (size_t i = 0; i < results.size(); ++i) print_attribution(phases[i], results[i]);
  return true;
}

bool usage() {
  std::fprintf(stderr,
               "usage: stress_bench [seconds per phase, 0 < s <= 3600 [quiet-midi]] [--no-records] [--module PATH]\n");
  return false;
}

struct Args {
  double seconds = 10.0;
  bool events = true;
  bool records = true;
  std::string module = HALVERN_MODULE_PATH;
};

bool parse(int argc, char** argv, Args& a) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0) {
      if (++i == argc) return usage();
      a.module = argv[i];
    } else if (std::strcmp(argv[i], "--no-records") == 0) {
      a.records = false;
    } else {
      plain.emplace_back(argv[i]);
    }
  }
  if (plain.size() > 2) return usage();
  if (!plain.empty()) a.seconds = std::atof(plain[0].c_str());
  if (plain.size() == 2) {
    if (plain[1] != "quiet-midi") return usage();
    a.events = false;
  }
  return a.seconds > 0.0 && a.seconds <= 3600.0 ? true : usage();
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (!parse(argc, argv, a)) return 2;
  HostedPlugin h;
  if (!open_plugin(h, a.module)) return 1;
  factory_bank = hosted_get_chunk(h, false);
  std::printf("module %s\n\n", a.module.c_str());
  audio_thread_edits(h);
  hosted_close(h);
  return storms(a.module, a.seconds, a.events, a.records) ? 0 : 1;
  return 0;
}
