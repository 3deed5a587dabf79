// stress_bench --records: see stress_records.h.
#include "stress_records.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

namespace stress {

// A program's record as a preset getChunk hands it out; size 0 while none was served.
constexpr VstIntPtr kRecordRoom = 512;
struct Record {
  VstIntPtr size = 0;
  unsigned char bytes[kRecordRoom] = {};
};

namespace {

// How long the audio thread keeps asking for a record a plug-in refuses.
constexpr auto kRequestPatience = std::chrono::microseconds(300);
// Banks kept for the silent blocks of one phase (16 KB each).
constexpr int kKeptBanks = 2000;

bool same_record(const Record& a, const Record& b) {
  return a.size == b.size && std::memcmp(a.bytes, b.bytes, static_cast<size_t>(a.size)) == 0;
}

// A plug-in may hand every getChunk caller the same room, valid until the next request, so
// the storm's state round trip and the audio thread's record requests must not overlap, or
// one copies bytes the other's request is overwriting. Each side announces its request and
// then looks at the other's (with sequentially consistent atomics at least one of two
// overlapping requests sees the other): the storm waits for the audio thread's request to
// end; the audio thread, which never waits, takes its own as refused.
struct ChunkRoom {
  std::atomic<bool> storm{false}, audio{false};
};
ChunkRoom chunk_room;

}  // namespace

// The whole bank, as a bank getChunk hands it out; size 0 while none was served.
constexpr VstIntPtr kBankRoom = 16384;
struct Bank {
  VstIntPtr size = 0;
  unsigned char bytes[kBankRoom] = {};
};

// What the live run played in one block, and the records taken just before and after it.
struct LiveBlock {
  Record before, after;
  double before_at = 0.0, after_at = 0.0;  // when each request that was served began (µs)
  // Of a silent block: the banks served nearest before and after it, where kept.
  int32_t kept[2] = {-1, -1};
  uint64_t bits = 0;  // a hash of the block's output bits
  bool silent = false;
};

std::vector<unsigned char> storm_get_chunk(HostedPlugin& h, bool preset, CallLog& log) {
  chunk_room.storm.store(true);
  while (chunk_room.audio.load()) std::this_thread::yield();
  std::vector<unsigned char> state;
  log.timed(HostKind::get_chunk, [&] { state = hosted_get_chunk(h, preset); });
  chunk_room.storm.store(false);
  return state;
}

namespace {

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
  const HostMidi pressure{frames / 2, {0xD0, 0, 0}};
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
    hosted_process(h, nullptr, o.out, frames);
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
  for (int i = 0; i < 20; ++i) hosted_process(h, nullptr, o.out, frames);
  if (m.record)
    hosted_set_chunk(h, m.record->bytes, static_cast<size_t>(m.record->size), true);
  else
    hosted_set_param(h, m.index, m.value);
  const HostMidi pressure{frames / 2, {0xD0, 0, 0}};
  if (events) hosted_send_midi(h, &pressure, 1);
  hosted_process(h, nullptr, o.out, frames);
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

long long ll(int64_t v) { return static_cast<long long>(v); }

}  // namespace

BlockRecords::BlockRecords(int64_t blocks)
    : live(static_cast<size_t>(blocks)), taking(2), last(1), kept(static_cast<size_t>(kKeptBanks)) {
  waiting.reserve(64);
}

BlockRecords::~BlockRecords() = default;

Served BlockRecords::request(HostedPlugin& h, bool after, int64_t b, const CallLog& clock,
                             Clock::time_point give_up) {
  LiveBlock& l = live[static_cast<size_t>(b)];
  Record& into = after ? l.after : l.before;
  const Served s = take_record(h, into, taking[after ? 1 : 0], give_up, clock, after ? l.after_at : l.before_at);
  worst_request_us = std::max(worst_request_us, s.us);
  if (into.size == 0) ++refused;
  return s;
}

Served BlockRecords::before(HostedPlugin& h, int64_t b, const CallLog& clock) {
  return request(h, false, b, clock, Clock::now() + kRequestPatience);
}

Served BlockRecords::after(HostedPlugin& h, int64_t b, const CallLog& clock, Clock::time_point next_due,
                           const Output& o) {
  // After the block the request may wait longer, up to shortly before the next block.
  const Served s = request(h, true, b, clock, std::max(Clock::now() + kRequestPatience, next_due - kRequestPatience));
  LiveBlock* l = &live[static_cast<size_t>(b)];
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
  return s;
}

Attribution BlockRecords::attribute(const std::string& module, const std::vector<CallLog>& logs,
                                    bool events) const {
  Attribution r;
  r.refused = refused;
  r.worst_request_us = worst_request_us;
  const Replayed first = replay(module, logs, live, false, events);
  const Replayed second = replay(module, logs, live, true, events);
  const std::vector<bool>& early = first.silent;
  const std::vector<bool>& late = second.silent;
  r.identical[0] = first.identical;
  r.identical[1] = second.identical;
  r.loaded[0] = first.loaded;
  r.loaded[1] = second.loaded;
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
    ++r.silent;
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
  return r;
}

void print_attribution(const std::vector<const char*>& phases, const std::vector<Attribution>& a) {
  std::printf("\nSilent blocks told apart by the records taken around each block, and how closely the replays "
              "follow the live run:\n\n");
  std::printf("| phase | silent blocks | the patch's (silent in a replay) | a record held for a moment | "
              "silenced by edits, at most | of those with one record | of those with no record served | "
              "replayed bit for bit (before / after) | records loaded by the replays (before / after) | "
              "silent in the replays (before / after) | blocks whose two records differ | requests refused | "
              "worst served request |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (size_t i = 0; i < phases.size() && i < a.size(); ++i) {
    const Attribution& r = a[i];
    std::printf("| %s | %lld | %lld | %lld | %lld | %lld | %lld | %lld / %lld | %lld / %lld | %lld / %lld | %lld | "
                "%lld | %.1f µs |\n",
                phases[i], ll(r.silent), ll(r.patch_silent), ll(r.moment_silent), ll(r.by_edits),
                ll(r.by_edits_steady), ll(r.by_edits_unseen), ll(r.identical[0]), ll(r.identical[1]), ll(r.loaded[0]),
                ll(r.loaded[1]), ll(r.replay_silent[0]), ll(r.replay_silent[1]), ll(r.changed), ll(r.refused),
                r.worst_request_us);
  }
}

}  // namespace stress
