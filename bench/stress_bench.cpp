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
//      before every block. Per phase: blocks over budget, silent blocks (notes held, every
//      sample zero) and how many of them the edits silenced, audio-side waits (blocks in
//      which the audio thread gave up the processor: it slept on something), the worst
//      block, and the host calls with their 99th percentile, their worst, and the worst of
//      those during which the calling thread was never preempted.
//
// A random value can make the patch itself silent (a gain of 0, or an envelope that lets a
// held voice end). So after a phase with silent blocks the phase is played twice more on
// the same plug-in, with no clock and no storm: before each block the calls that can have
// landed by its first piece are made again, once those that returned before the block
// started (in the order they returned), once those that had started by then (in the order
// they started), and the blocks are played with the same events. A silent block is left
// unexplained only when it sounds in both replays: with one storming thread the same patches
// with the same history then sound, so the silence came from the way the edits reached the
// audio side. With several storming threads the order of overlapping calls is known only
// roughly, so the replays may play other patches and the count is only an upper bound of the
// blocks edits silenced; the blocks the replays play silent are counted as well.
//
//   stress_bench [seconds per phase [quiet-midi]] [--module PATH]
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

// The calls of one thread; only that thread writes it while the phase runs.
struct CallLog {
  Clock::time_point start;
  std::vector<Call> calls;
  double now() const { return micros(Clock::now() - start); }
};

using HostCall = std::function<void(HostedPlugin&, std::mt19937&, CallLog&)>;

struct Phase {
  const char* name;
  std::vector<HostCall> calls;  // one thread each
  bool audio_edits;             // the audio thread makes a setParameter before each block
};

struct Result {
  int64_t blocks = 0, over = 0, silent = 0, by_edits = 0, waits = 0, host_calls = 0;
  int64_t replay_silent[2] = {0, 0};  // silent blocks of the replays (early, late)
  double worst_block_us = 0.0, worst_call_us = 0.0, p99_call_us = 0.0, worst_unpreempted_us = 0.0;
};

struct Span {
  double from, to;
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

// The phase played again on the same plug-in with no clock and no storm: before each block
// the calls that can have landed by its first piece are made (those that returned before it
// started, in the order they returned; or, `late`, those that had started by then, in the
// order they started), and the block's silence is noted. A silent block is silent from its
// first piece on, so what landed by then decides it.
std::vector<bool> replay(HostedPlugin& h, const std::vector<CallLog>& logs, const std::vector<Span>& blocks, bool events,
                         bool late) {
  std::vector<Call> calls;
  for (const CallLog& l : logs) calls.insert(calls.end(), l.calls.begin(), l.calls.end());
  std::stable_sort(calls.begin(), calls.end(),
                   [late](const Call& a, const Call& b) { return late ? a.from < b.from : a.to < b.to; });
  Output o;
  settle(h, o);
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  std::map<int32_t, std::vector<unsigned char>> taken;
  std::vector<bool> silent(blocks.size());
  size_t next = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    while (next < calls.size() && (late ? calls[next].from : calls[next].to) < blocks[b].from)
      make_again(h, calls[next++], taken);
    if (events) hosted_send_midi(h, &pressure, 1);
    hosted_process(h, nullptr, o.out, kFrames);
    silent[b] = o.silent();
  }
  return silent;
}

// The silent blocks that neither replay explains (see the top): the replays play the same
// patches with the same history (a voice the patch let end stays ended), so a block they
// both play sounding was silenced by the way the edits reached the audio side.
// With calls from several threads the replays know only roughly in which order overlapping
// calls were made (which program a parameter change went to, for one), so they can play
// other patches than the real run did: the silent blocks they play themselves are counted
// too, to show how closely they follow it.
void judge_silence(HostedPlugin& h, const std::vector<CallLog>& logs, const std::vector<Span>& blocks,
                   const std::vector<size_t>& silent, bool events, Result& r) {
  if (silent.empty()) return;
  const std::vector<bool> early = replay(h, logs, blocks, events, false);
  const std::vector<bool> late = replay(h, logs, blocks, events, true);
  for (size_t b : silent)
    if (!early[b] && !late[b]) ++r.by_edits;
  r.replay_silent[0] = std::count(early.begin(), early.end(), true);
  r.replay_silent[1] = std::count(late.begin(), late.end(), true);
}

Result run_phase(HostedPlugin& h, const Phase& phase, double seconds, bool events, bool realtime) {
  Output o;
  settle(h, o);

  Result r;
  std::atomic<bool> done{false};
  std::vector<Times> times(phase.calls.size());
  std::vector<double> unpreempted(phase.calls.size(), 0.0);
  std::vector<CallLog> logs(phase.calls.size() + 1);
  const Clock::time_point start = Clock::now();
  for (CallLog& l : logs) l.start = start;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < phase.calls.size(); ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<uint32_t>(1234 + t));
      while (!done.load(std::memory_order_relaxed)) {
        const long preempted = involuntary_switches();
        const Clock::time_point a = Clock::now();
        phase.calls[t](h, rng, logs[t]);
        const double us = micros(Clock::now() - a);
        times[t].us.push_back(us);
        if (involuntary_switches() == preempted) unpreempted[t] = std::max(unpreempted[t], us);
      }
    });

  if (realtime) audio_priority(true);
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(kBudgetUs));
  const int64_t blocks = static_cast<int64_t>(seconds * kRate / kFrames);
  // Channel pressure 0 in the middle of every block: the sound ignores it, the engine is
  // handed it.
  const HostMidi pressure{kFrames / 2, {0xD0, 0, 0}};
  CallLog& own = logs.back();
  std::vector<Span> spans;
  std::vector<size_t> silent;
  for (int64_t b = 0; b < blocks; ++b) {
    std::this_thread::sleep_until(start + b * period);  // a late block starts at once
    const long switches = voluntary_switches();
    const Clock::time_point a = Clock::now();
    if (phase.audio_edits) {
      const int32_t i = index(rng);
      const float v = unit(rng);
      const double from = own.now();
      hosted_set_param(h, i, v);
      own.calls.push_back({Call::Kind::param, false, i, v, from, own.now()});
    }
    const Clock::time_point playing = Clock::now();  // the first piece takes what landed by now
    if (events) hosted_send_midi(h, &pressure, 1);
    hosted_process(h, nullptr, o.out, kFrames);
    const Clock::time_point e = Clock::now();
    const double us = micros(e - a);
    if (voluntary_switches() != switches) ++r.waits;
    r.worst_block_us = std::max(r.worst_block_us, us);
    if (us > kBudgetUs) ++r.over;
    spans.push_back({micros(playing - start), micros(e - start)});
    if (o.silent()) silent.push_back(static_cast<size_t>(b));
  }
  if (realtime) audio_priority(false);
  done.store(true);
  for (std::thread& t : threads) t.join();
  r.blocks = blocks;
  r.silent = static_cast<int64_t>(silent.size());
  judge_silence(h, logs, spans, silent, events, r);
  Times all;
  for (Times& t : times) all.us.insert(all.us.end(), t.us.begin(), t.us.end());
  r.host_calls = static_cast<int64_t>(all.us.size());
  r.p99_call_us = all.at(0.99);
  r.worst_call_us = all.at(1.0);
  for (double u : unpreempted) r.worst_unpreempted_us = std::max(r.worst_unpreempted_us, u);
  return r;
}

void set_random_parameter(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  const int32_t i = index(rng);
  const float v = value(rng);
  const double from = log.now();
  hosted_set_param(h, i, v);
  log.calls.push_back({Call::Kind::param, false, i, v, from, log.now()});
}

void set_random_program(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  std::uniform_int_distribution<int32_t> program(1, 32);
  const int32_t p = program(rng);
  const double from = log.now();
  hosted_dispatch(h, effSetProgram, 0, p);
  log.calls.push_back({Call::Kind::program, false, p, 0.0f, from, log.now()});
}

// A host saving and reloading its song: the current program's state, every eighth time the
// whole bank.
void chunk_round_trip(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  const bool preset = rng() % 8 != 0;
  const int32_t trip = static_cast<int32_t>(log.calls.size());
  const double from = log.now();
  const std::vector<unsigned char> state = hosted_get_chunk(h, preset);
  const double got = log.now();
  if (state.empty()) return;
  hosted_set_chunk(h, state.data(), state.size(), preset);
  log.calls.push_back({Call::Kind::get_state, preset, trip, 0.0f, from, got});
  log.calls.push_back({Call::Kind::set_state, preset, trip, 0.0f, got, log.now()});
}

// A control surface or a song load writing back what the plug-in already holds: no change
// for the replay to make.
void write_back_unchanged(HostedPlugin& h, std::mt19937& rng, CallLog&) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  const int32_t i = index(rng);
  hosted_set_param(h, i, hosted_get_param(h, i));
}

void storms(HostedPlugin& h, double seconds, bool events) {
  const bool realtime = audio_priority(true) && audio_priority(false);
  const std::vector<HostCall> all_three = {set_random_parameter, set_random_program, chunk_round_trip};
  const Phase phases[] = {
      {"no host calls", {}, false},
      {"setParameter storm (random values)", {set_random_parameter}, false},
      {"parameters written back unchanged", {write_back_unchanged}, false},
      {"setProgram storm", {set_random_program}, false},
      {"getChunk/setChunk storm", {chunk_round_trip}, false},
      {"all three at once", all_three, false},
      {"all three, and setParameter on the audio thread", all_three, true},
  };
  std::printf("Real-time play: %d frames at %.0f Hz, budget %.0f µs per block, %.1f s per phase, program %d, "
              "%zu held notes, %s, audio thread at %s priority\n\n",
              kFrames, kRate, kBudgetUs, seconds, kProgram, sizeof kChord,
              events ? "one MIDI event per block" : "no MIDI events during a phase", realtime ? "real-time" : "normal");
  std::printf("| phase | blocks over budget | silent blocks | not explained by the replays | silent in the replays | "
              "audio-side waits | worst block | host calls | 99th percentile call | worst host call | "
              "worst call not preempted |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Phase& p : phases) {
    const Result r = run_phase(h, p, seconds, events, realtime);
    std::printf("| %s | %lld of %lld | %lld | %lld | %lld / %lld | %lld | %.2f ms | %lld | %.2f ms | %.2f ms | %.2f ms |\n",
                p.name, static_cast<long long>(r.over), static_cast<long long>(r.blocks),
                static_cast<long long>(r.silent), static_cast<long long>(r.by_edits),
                static_cast<long long>(r.replay_silent[0]), static_cast<long long>(r.replay_silent[1]),
                static_cast<long long>(r.waits), r.worst_block_us / 1000.0,
                static_cast<long long>(r.host_calls), r.p99_call_us / 1000.0, r.worst_call_us / 1000.0,
                r.worst_unpreempted_us / 1000.0);
    std::fflush(stdout);
  }
}

bool usage() {
  std::fprintf(stderr, "usage: stress_bench [seconds per phase, 0 < s <= 3600 [quiet-midi]] [--module PATH]\n");
  return false;
}

struct Args {
  double seconds = 10.0;
  bool events = true;
  std::string module = HALVERN_MODULE_PATH;
};

bool parse(int argc, char** argv, Args& a) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0) {
      if (++i == argc) return usage();
      a.module = argv[i];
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
  if (!hosted_open(h, a.module)) {
    std::fprintf(stderr, "stress_bench: %s\n", h.error.c_str());
    return 1;
  }
  hosted_set_rate(h, kRate);
  hosted_set_block_size(h, kFrames);
  hosted_resume(h);
  factory_bank = hosted_get_chunk(h, false);
  std::printf("module %s\n\n", a.module.c_str());
  audio_thread_edits(h);
  storms(h, a.seconds, a.events);
  hosted_close(h);
  return 0;
}
