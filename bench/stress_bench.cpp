// A hostile host against the built module, loaded as a DAW loads it: 48 kHz, blocks of 64
// frames (`--frames N`), a held four-note chord of program 3.
//
//   1. Changes made on the audio thread itself, between two blocks, as hosts that automate
//      from their process thread do, 300 of each: every parameter (random values), a
//      program change, and the state requests (chunks loaded and handed out, a parameter's
//      value and text). For each, the median and the worst of the host call alone and of
//      the call and the block after it together, and below the table the worst of each over
//      every change. The thread runs at real-time priority where the machine allows it.
//   2. Phases of real-time play (each block paced to its due time, with a budget of its
//      length in real time: 1333 µs at 64 frames, 667 µs at 32) while host threads call as
//      fast as they can: none; setParameter with random values; every parameter read and
//      written back unchanged; setProgram; getChunk/setChunk; all three storms at once; all
//      three with the audio thread also making a setParameter before every block; and the
//      parameter storm, all three, and all three with the audio thread's changes once more
//      with values that keep the chord sounding (`sounding_value`), where every silent
//      block would be the edits' and the count must be 0. Per phase: blocks over budget,
//      silent blocks (notes held, every sample zero), audio-side waits (blocks in which the
//      audio thread gave up the processor: it slept on something), blocks in which it was
//      preempted (the machine took the processor away), the worst block (with the audio
//      thread's change before it, where it makes one) and the worst never preempted, the
//      worst of the audio thread's changes alone, and the storms' host calls with their
//      99th percentile, their worst, and the worst of those during which the calling thread
//      was never preempted, overall and per kind of call. Each host call is timed on its own
//      (a state round trip is two calls), and the bench's own bookkeeping (its logs growing)
//      stays outside the time. Before the phases, the machine's own stalls: the longest time
//      the audio thread, doing nothing but read the clock, did not run (`machine_stalls`).
//
// With random values a silent block may be the patch's own (a gain of 0, say). `--records`
// tells them apart: around each block the audio thread asks for the records, and after the
// phase replays show which silent blocks the patch made (stress_records.h).
//
//   stress_bench [seconds per phase [quiet-midi]] [--frames N] [--records] [--module PATH]
//
// By default every block carries one MIDI event the sound ignores, so the audio side hands
// the engine an event in every block, as under a sequencer; `quiet-midi` leaves it out.
// `--module` plays another build of the module (an earlier commit, side by side).
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "stress_common.h"
#include "stress_records.h"

namespace stress {
namespace {

constexpr int kEditRounds = 300;

// Hosts run their audio thread at real-time priority; where this machine allows it, so does
// the bench, so that the storms compete with the audio side for the plug-in and not for the
// processor.
bool audio_priority(bool on) {
  sched_param p{};
  p.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) + 10 : 0;
  return pthread_setschedparam(pthread_self(), on ? SCHED_FIFO : SCHED_OTHER, &p) == 0;
}

// ---- 1. changes made on the audio thread

// The host call alone, and the call with the block after it: medians and worsts, µs.
struct EditCost {
  double call_median, call_worst, median, worst;
};

EditCost cost_of(HostedPlugin& h, Output& o, const std::function<void(int)>& change) {
  Times call, both;
  call.us.reserve(kEditRounds);
  both.us.reserve(kEditRounds);
  for (int r = 0; r < kEditRounds; ++r) {
    const Clock::time_point a = Clock::now();
    change(r);
    const Clock::time_point c = Clock::now();
    hosted_process(h, nullptr, o.out, frames);
    const Clock::time_point e = Clock::now();
    call.us.push_back(micros(c - a));
    both.us.push_back(micros(e - a));
  }
  return {call.at(0.5), call.at(1.0), both.at(0.5), both.at(1.0)};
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
  settle(h, o);
  const std::vector<unsigned char> same = hosted_get_chunk(h, true);
  row("setChunk, the same preset again",
      cost_of(h, o, [&](int) { hosted_set_chunk(h, same.data(), same.size(), true); }));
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
  const bool realtime = audio_priority(true);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> program(1, 32);
  std::printf("Changes on the audio thread (%d frames, budget %.0f µs, %s priority), µs\n\n",
              static_cast<int>(frames), budget_us(), realtime ? "real-time" : "normal");
  std::printf("| change | host call, median | host call, worst | with the next block, median | worst |\n"
              "|---|---|---|---|---|\n");
  // The worst host call and the worst call with its block over every change (the block
  // alone, "none", is not a change).
  struct Worst {
    double us = 0.0;
    std::string name;
  } worst_call, worst_block;
  const auto row = [&](const char* name, EditCost c) {
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", name, c.call_median, c.call_worst, c.median, c.worst);
    if (std::strcmp(name, "none") == 0) return;
    if (c.call_worst > worst_call.us) worst_call = {c.call_worst, name};
    if (c.worst > worst_block.us) worst_block = {c.worst, name};
  };
  row("none", cost_of(h, o, [](int) {}));
  for (int32_t p = 0; p < kParams; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "P%d", static_cast<int>(p));
    row(name, cost_of(h, o, [&](int) { hosted_set_param(h, p, unit(rng)); }));
  }
  row("program", cost_of(h, o, [&](int) { hosted_dispatch(h, effSetProgram, 0, program(rng)); }));
  state_requests(h, o, row);
  if (realtime) audio_priority(false);
  std::printf("\nworst host call on the audio thread: %.1f µs (%s)\n", worst_call.us, worst_call.name.c_str());
  std::printf("worst host call with the next block: %.1f µs (%s)\n\n", worst_block.us, worst_block.name.c_str());
}

// ---- 2. real-time play under storms

using HostCall = std::function<void(HostedPlugin&, std::mt19937&, CallLog&)>;

struct Phase {
  const char* name;
  std::vector<HostCall> calls;  // one thread each
  bool audio_edits;             // the audio thread makes a setParameter before each block
  bool sounding = false;        // parameter values keep the chord sounding (see `sounding_value`)
};

struct Result {
  int64_t blocks = 0, over = 0, silent = 0, waits = 0, preempted = 0, host_calls = 0;
  double worst_block_us = 0.0, worst_unpreempted_block_us = 0.0;
  double worst_call_us = 0.0, p99_call_us = 0.0, worst_unpreempted_us = 0.0;
  double worst_audio_call_us = 0.0;         // the audio thread's own setParameter, alone
  CallTimes by_kind;                        // every storm thread's calls, per kind
  std::optional<Attribution> attribution;  // with --records
};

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
  const int64_t blocks = static_cast<int64_t>(seconds * kRate / frames);
  const std::unique_ptr<BlockRecords> kept = records ? std::make_unique<BlockRecords>(blocks) : nullptr;
  std::atomic<bool> done{false};
  std::vector<CallLog> logs(phase.calls.size() + 1);
  const Clock::time_point start = Clock::now();
  for (CallLog& l : logs) {
    l.start = start;
    l.keep_calls = records;
  }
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
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(budget_us()));
  // Channel pressure 0 in the middle of every block: the sound ignores it, the engine is
  // handed it.
  const HostMidi pressure{frames / 2, {0xD0, 0, 0}};
  for (int64_t b = 0; b < blocks; ++b) {
    std::this_thread::sleep_until(start + b * period);  // a late block starts at once
    // The block's time: its own parts (the audio thread's change before it included) and,
    // with records, the requests served around it.
    double us = 0.0;
    bool waited = false, preempted = false;
    const auto timed = [&](const auto& work) {
      const Switches before = switches();
      const Clock::time_point a = Clock::now();
      work();
      const double part = micros(Clock::now() - a);
      const Switches after = switches();
      us += part;
      waited = waited || after.voluntary != before.voluntary;
      preempted = preempted || after.involuntary != before.involuntary;
      return part;
    };
    const auto served = [&](Served s) {
      us += s.us;
      waited = waited || s.waited;
    };
    if (phase.audio_edits) {
      const int32_t i = index(rng);
      const float u = unit(rng);
      const float v = phase.sounding ? sounding_value(i, u) : u;
      const double from = own.now();
      r.worst_audio_call_us = std::max(r.worst_audio_call_us, timed([&] { hosted_set_param(h, i, v); }));
      own.note({Call::Kind::param, false, i, v, from, own.now()});
    }
    if (kept) served(kept->before(h, b, own));
    timed([&] {
      if (events) hosted_send_midi(h, &pressure, 1);
      hosted_process(h, nullptr, o.out, frames);
    });
    if (kept) served(kept->after(h, b, own, start + (b + 1) * period, o));
    if (waited) ++r.waits;
    if (preempted) ++r.preempted;
    r.worst_block_us = std::max(r.worst_block_us, us);
    if (!preempted) r.worst_unpreempted_block_us = std::max(r.worst_unpreempted_block_us, us);
    if (us > budget_us()) ++r.over;
    if (o.silent()) ++r.silent;
  }
  if (realtime) audio_priority(false);
  done.store(true);
  for (std::thread& t : threads) t.join();
  r.blocks = blocks;
  if (kept) r.attribution = kept->attribute(module, logs, events);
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
  log.note({Call::Kind::param, false, i, v, from, log.now()});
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
  log.note({Call::Kind::program, false, p, 0.0f, from, log.now()});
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
  log.note({Call::Kind::get_state, preset, trip, 0.0f, from, got});
  log.note({Call::Kind::set_state, preset, trip, 0.0f, got, log.now()});
}

// A control surface or a song load writing back what the plug-in already holds: no change
// for a replay to make.
void write_back_unchanged(HostedPlugin& h, std::mt19937& rng, CallLog& log) {
  std::uniform_int_distribution<int32_t> index(0, kParams - 1);
  const int32_t i = index(rng);
  float v = 0.0f;
  log.timed(HostKind::get_parameter, [&] { v = hosted_get_param(h, i); });
  log.timed(HostKind::set_parameter, [&] { hosted_set_param(h, i, v); });
}

// "setProgram 1200.4 (900.2), …" (µs) for the kinds the phase called.
std::string per_kind(const CallTimes& c) {
  std::string out;
  for (int k = 0; k < kHostKinds; ++k) {
    if (c.count[k] == 0) continue;
    char cell[64];
    std::snprintf(cell, sizeof cell, "%s%s %.1f (%.1f)", out.empty() ? "" : ", ", kHostKindNames[k], c.worst[k],
                  c.unpreempted[k]);
    out += cell;
  }
  return out.empty() ? "—" : out;
}

long long ll(int64_t v) { return static_cast<long long>(v); }

// The machine's own stalls, against which the worst blocks are read: the audio thread, at
// its priority and with no plug-in call, reads the clock as fast as it can for `seconds` in
// all, in bursts of 50 ms 10 ms apart (the kernel stops a real-time thread that runs for
// 950 ms of a second). The longest gap between two reads is time the thread did not run:
// an interrupt, the hypervisor, or another thread of its priority.
void machine_stalls(double seconds, bool realtime) {
  if (realtime) audio_priority(true);
  double worst = 0.0, worst_unpreempted = 0.0;
  int64_t over = 0;
  const double tenth = budget_us() / 10.0;
  for (int burst = 0; burst < static_cast<int>(seconds * 20.0); ++burst) {
    const Switches before = switches();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(50);
    double longest = 0.0;
    for (Clock::time_point last = Clock::now(), t = last; t < end; last = t) {
      t = Clock::now();
      const double gap = micros(t - last);
      longest = std::max(longest, gap);
      over += gap > tenth;
    }
    worst = std::max(worst, longest);
    if (switches().involuntary == before.involuntary) worst_unpreempted = std::max(worst_unpreempted, longest);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (realtime) audio_priority(false);
  std::printf("The machine alone (%.1f s of clock reads on the audio thread, no plug-in call): longest gap %.1f µs "
              "(%.1f µs in bursts never preempted), %lld gaps over a tenth of the budget (%.1f µs)\n\n",
              seconds, worst, worst_unpreempted, static_cast<long long>(over), tenth);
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
              static_cast<int>(frames), kRate, budget_us(), seconds, kProgram, sizeof kChord,
              events ? "one MIDI event per block" : "no MIDI events during a phase", realtime ? "real-time" : "normal",
              records ? "the record taken before and after each block" : "no records taken");
  machine_stalls(seconds, realtime);
  std::printf("Times in µs.\n\n");
  std::printf("| phase | blocks over budget | silent blocks | %saudio-side waits | blocks preempted | "
              "worst block (not preempted) | worst audio-thread call | host calls | 99th percentile call | "
              "worst host call | worst call not preempted | worst per call kind (not preempted) |\n",
              records ? "silenced by edits, at most | " : "");
  std::printf("|---|---|---|%s---|---|---|---|---|---|---|---|---|\n", records ? "---|" : "");
  std::vector<const char*> names;
  std::vector<Attribution> attributions;
  for (const Phase& p : phases) {
    // Each phase (and each replay) plays a plug-in of its own, fresh from the module, so a
    // replay starts from the same state of every voice, line and oscillator as the live run.
    HostedPlugin h;
    if (!open_plugin(h, module)) return false;
    const Result r = run_phase(h, module, p, seconds, events, realtime, records);
    hosted_close(h);
    char by_edits[32] = "", audio_call[32] = "—";
    if (r.attribution) std::snprintf(by_edits, sizeof by_edits, "%lld | ", ll(r.attribution->by_edits));
    if (p.audio_edits) std::snprintf(audio_call, sizeof audio_call, "%.1f", r.worst_audio_call_us);
    const auto call = [&](double us, char (&cell)[32]) -> const char* {
      if (r.host_calls == 0) return "—";
      std::snprintf(cell, sizeof cell, "%.1f", us);
      return cell;
    };
    char p99[32], worst[32], unpreempted[32];
    std::printf("| %s | %lld of %lld | %lld | %s%lld | %lld | %.1f (%.1f) | %s | %lld | %s | %s | %s | %s |\n", p.name,
                ll(r.over), ll(r.blocks), ll(r.silent), by_edits, ll(r.waits), ll(r.preempted), r.worst_block_us,
                r.worst_unpreempted_block_us, audio_call, ll(r.host_calls),
                call(r.p99_call_us, p99), call(r.worst_call_us, worst), call(r.worst_unpreempted_us, unpreempted),
                per_kind(r.by_kind).c_str());
    std::fflush(stdout);
    if (r.attribution) {
      names.push_back(p.name);
      attributions.push_back(*r.attribution);
    }
  }
  if (records) print_attribution(names, attributions);
  return true;
}

bool usage() {
  std::fprintf(stderr,
               "usage: stress_bench [seconds per phase, 0 < s <= 3600 [quiet-midi]] [--frames N, 16 <= N <= 4096] "
               "[--records] [--module PATH]\n");
  return false;
}

struct Args {
  double seconds = 10.0;
  bool events = true;
  bool records = false;
  std::string module = HALVERN_MODULE_PATH;
};

bool parse(int argc, char** argv, Args& a) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0) {
      if (++i == argc) return usage();
      a.module = argv[i];
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      if (++i == argc) return usage();
      char* end = nullptr;
      const long n = std::strtol(argv[i], &end, 10);
      if (*end != '\0' || n < 16 || n > 4096) return usage();
      frames = static_cast<int32_t>(n);
    } else if (std::strcmp(argv[i], "--records") == 0) {
      a.records = true;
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
}  // namespace stress

int main(int argc, char** argv) {
  using namespace stress;
  Args a;
  if (!parse(argc, argv, a)) return 2;
  HostedPlugin h;
  if (!open_plugin(h, a.module)) return 1;
  factory_bank = hosted_get_chunk(h, false);
  std::printf("module %s\n\n", a.module.c_str());
  audio_thread_edits(h);
  hosted_close(h);
  return storms(a.module, a.seconds, a.events, a.records) ? 0 : 1;
}
