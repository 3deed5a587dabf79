// stress_bench --records: the records the audio thread asks for around each block, and the
// silent blocks of a phase told apart by them.
//
// A random value can make the patch itself silent (a gain of 0, a wave form that builds no
// wave, an envelope that lets a held voice end); this tells which silent blocks the patch
// made and which (if any) the way the edits reached the audio side made. Around each block
// the audio thread asks for the current program's record and then the bank, as a host
// saving its song from its process thread does (getChunk; a plug-in may refuse it rather
// than wait while another thread holds its state, so the bench asks again every 10 µs, for
// at most 300 µs before the block and until shortly before the next block after it). The
// record is all of the patch the sound depends on (a program change only chooses which
// record plays).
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
// The time of each served request (and a wait in it) is counted into its block, since a
// served request may make the audio thread's own changes still waiting, work the block
// would otherwise do; the refused ones and the pauses between them are not. A block starts
// at most 300 µs after its due time while its first request is refused. The bench keeps,
// per block, two records and a hash of the output (about 1 KB), and the banks of up to 2000
// silent blocks (32 MB).
#pragma once

#include <string>
#include <vector>

#include "stress_common.h"

namespace stress {

// The time of a served request and whether the thread slept in it; 0 when none was served.
struct Served {
  double us = 0.0;
  bool waited = false;
};

// How the silent blocks of a phase were told apart: those a replay plays silent too, those
// a record tried on its own explains, the rest (silenced by the edits, at most) and of these
// the ones whose two records were the same and those with neither served; blocks each
// replay (before, after) played bit for bit as live, records it loaded, blocks it played
// silent; blocks whose two records differ; requests never served; the slowest served one.
struct Attribution {
  int64_t silent = 0, patch_silent = 0, moment_silent = 0, by_edits = 0, by_edits_steady = 0, by_edits_unseen = 0;
  int64_t identical[2] = {0, 0}, replay_silent[2] = {0, 0}, loaded[2] = {0, 0};
  int64_t changed = 0, refused = 0;
  double worst_request_us = 0.0;
};

struct LiveBlock;
struct Bank;

// The records of one live phase; made (and so written) before the phase starts, so the
// audio thread touches no fresh page.
class BlockRecords {
 public:
  explicit BlockRecords(int64_t blocks);
  ~BlockRecords();
  // Before block b: the record and the bank, asked for until served or 300 µs have passed.
  Served before(HostedPlugin& h, int64_t b, const CallLog& clock);
  // After block b, which played `o`: asked for until shortly before the next block is due.
  Served after(HostedPlugin& h, int64_t b, const CallLog& clock, Clock::time_point next_due, const Output& o);
  // After the phase: the replays and the records tried on their own (see the top).
  Attribution attribute(const std::string& module, const std::vector<CallLog>& logs, bool events) const;

 private:
  Served request(HostedPlugin& h, bool after, int64_t b, const CallLog& clock, Clock::time_point give_up);
  std::vector<LiveBlock> live;
  // The banks taken around the block being played (`taking`), the one served last before it
  // (`last`), the silent blocks whose request after them was refused (`waiting`: they keep
  // the next bank served), and the banks kept for silent blocks (room for a bounded number).
  std::vector<Bank> taking, last, kept;
  size_t kept_count = 0;
  std::vector<LiveBlock*> waiting;
  int64_t refused = 0;
  double worst_request_us = 0.0;
};

// A storm's getChunk: it stands back while the audio thread's request is in flight, since a
// plug-in may hand every caller the same room, valid until the next request.
std::vector<unsigned char> storm_get_chunk(HostedPlugin& h, bool preset, CallLog& log);

// The table of how each phase's silent blocks were told apart.
void print_attribution(const std::vector<const char*>& phases, const std::vector<Attribution>& a);

}  // namespace stress
