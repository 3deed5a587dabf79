// Control-port changes through the host's worker. With a worker that runs later (a live
// host's worker thread) a run that carries a wave-form or rate-mode change allocates nothing,
// and the change sounds from the next run on; with a worker inside schedule_work (offline
// hosts, halvern) or with none, it sounds from the first frame of its own run, as the VST 2
// module's parameter change does. Messages the worker does not understand change nothing,
// and a change still waiting for the worker when the host restores state is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <lv2/worker/worker.h>

#include "alloc_counter.h"
#include "lv2_render.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 128;
constexpr int32_t kProgram = 3;

// A chord with a wave-form type, a wave parameter and the rate mode changed while it sounds
// (the program plays at x2: the rate mode goes to x1 and back).
Play changing_play() {
  Play p{{{0, 0x90, 60, 100}, {0, 0x90, 64, 100}, {7, 0x90, 67, 90}, {9000, 0x80, 64, 0}}, {}, kBlock * 120, kBlock};
  p.params = {{kBlock * 10, 0, 0.3f}, {kBlock * 30, 2, 0.8f}, {kBlock * 50, 41, 0.1f}, {kBlock * 80, 41, 0.2f}};
  return p;
}

struct Rendered {
  Stereo sound;
  long allocations_in_runs;
};

// As render_lv2, with the allocations made by the runs counted and, for a deferred worker,
// the queued work done after each run.
Rendered render_counted(Lv2Hosted& h, const Play& play) {
  const auto frames = static_cast<size_t>(play.frames);
  Rendered r{{std::vector<float>(frames), std::vector<float>(frames)}, 0};
  size_t next = 0;
  for (int64_t pos = 0; pos < play.frames; pos += play.block) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(play.block, play.frames - pos));
    for (const ParamChange& c : play.params)
      if (c.at == pos) h.controls[static_cast<size_t>(c.index)] = c.value;
    std::vector<HostMidi> midi;
    while (next < play.events.size() && play.events[next].at < pos + n) {
      const SongEvent& e = play.events[next++];
      midi.push_back({static_cast<int32_t>(e.at - pos), {e.status, e.d1, e.d2}});
    }
    lv2_send_midi(h, midi.data(), midi.size());
    float* outs[2] = {r.sound.left.data() + pos, r.sound.right.data() + pos};
    allocations = 0;
    counting = true;
    lv2_process(h, outs, n);
    counting = false;
    r.allocations_in_runs += allocations.load();
    if (h.worker == Lv2Worker::deferred) lv2_do_work(h);
  }
  return r;
}

Rendered render_with(Lv2Worker worker, const Play& play) {
  Lv2Hosted h;
  h.worker = worker;
  EXPECT_TRUE(open_installed(h, kRate, kBlock)) << h.error;
  EXPECT_TRUE(lv2_apply_preset(h, kProgram));
  return render_counted(h, play);
}

TEST(Lv2Worker, DeferredWorkKeepsRunsFreeOfAllocationsAndSoundsFromTheNextRun) {
  const Play play = changing_play();
  const Rendered deferred = render_with(Lv2Worker::deferred, play);
  EXPECT_EQ(deferred.allocations_in_runs, 0);
  // The VST 2 module with every change one block later: the run that carried a change still
  // played without it, the next one has it from its first frame.
  Play later = play;
  for (ParamChange& c : later.params) c.at += kBlock;
  const Stereo vst_later = render_vst(kRate, kProgram, later);
  EXPECT_GT(peak(vst_later), 0.01f);
  EXPECT_TRUE(same_bits(deferred.sound, vst_later));
  EXPECT_FALSE(same_bits(deferred.sound, render_vst(kRate, kProgram, play)));
}

TEST(Lv2Worker, WithTheWorkerInsideScheduleOrWithoutOneTheChangeSoundsInItsOwnRun) {
  const Play play = changing_play();
  const Stereo vst = render_vst(kRate, kProgram, play);
  for (const Lv2Worker worker : {Lv2Worker::synchronous, Lv2Worker::none}) {
    SCOPED_TRACE(worker == Lv2Worker::none ? "no worker" : "worker inside schedule_work");
    const Rendered r = render_with(worker, play);
    EXPECT_TRUE(same_bits(r.sound, vst));
    // The change propagation runs inside the run either way, and finds the room the
    // preparation made for the other rate's lines and curve: it allocates nothing there.
    EXPECT_EQ(r.allocations_in_runs, 0);
  }
}

LV2_Worker_Status no_response(LV2_Worker_Respond_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

TEST(Lv2Worker, MessagesItDoesNotUnderstandChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Message {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  // Index, value and the count of state restores the run had seen.
  const auto change = [](uint32_t index, float value, size_t size = 12, uint32_t restores = 0) {
    std::vector<unsigned char> b(size, 0);
    std::memcpy(b.data(), &index, std::min<size_t>(size, 4));
    if (size >= 8) std::memcpy(b.data() + 4, &value, 4);
    if (size >= 12) std::memcpy(b.data() + 8, &restores, 4);
    return b;
  };
  const Message hostile[] = {
      {"empty", {}},
      {"four bytes", change(0, 0.3f, 4)},
      {"eight bytes", change(0, 0.3f, 8)},
      {"sixteen bytes", change(0, 0.3f, 16)},
      {"of a restore count the instance never had", change(0, 0.3f, 12, 7)},
      {"index 42", change(42, 0.3f)},
      {"index 2^32 - 1", change(0xFFFFFFFFu, 0.3f)},
      {"NaN", change(0, nan)},
      {"infinity", change(22, inf)},
      {"below 0", change(22, -0.25f)},
      {"above 1", change(41, 1.5f)},
  };
  const Play chord{{{0, 0x90, 60, 100}, {0, 0x90, 67, 100}}, {}, kBlock * 40, kBlock};
  Lv2Hosted untouched;
  ASSERT_TRUE(open_installed(untouched, kRate, kBlock)) << untouched.error;
  const Stereo reference = render_lv2(untouched, chord);
  for (const Message& m : hostile) {
    SCOPED_TRACE(m.what);
    Lv2Hosted h;
    ASSERT_TRUE(open_installed(h, kRate, kBlock));
    const auto* work = static_cast<const LV2_Worker_Interface*>(lv2_extension_data(h, LV2_WORKER__interface));
    ASSERT_NE(work, nullptr);
    EXPECT_NE(work->work(lv2_instance_handle(h), no_response, nullptr, static_cast<uint32_t>(m.bytes.size()),
                         m.bytes.empty() ? nullptr : m.bytes.data()),
              LV2_WORKER_SUCCESS);
    EXPECT_TRUE(same_bits(render_lv2(h, chord), reference));
  }
  // The same door takes a well-formed change.
  Lv2Hosted h;
  ASSERT_TRUE(open_installed(h, kRate, kBlock));
  const auto* work = static_cast<const LV2_Worker_Interface*>(lv2_extension_data(h, LV2_WORKER__interface));
  const std::vector<unsigned char> good = change(0, 0.3f);
  EXPECT_EQ(work->work(lv2_instance_handle(h), no_response, nullptr, 12, good.data()), LV2_WORKER_SUCCESS);
  EXPECT_FALSE(same_bits(render_lv2(h, chord), reference));
}

TEST(Lv2Worker, AChangeStillQueuedAtARestoreIsDropped) {
  const Play chord{{{0, 0x90, 60, 100}, {0, 0x90, 67, 100}}, {}, kBlock * 40, kBlock};
  Lv2Hosted h, reference;
  h.worker = Lv2Worker::deferred;
  ASSERT_TRUE(open_installed(h, kRate, kBlock)) << h.error;
  ASSERT_TRUE(open_installed(reference, kRate, kBlock));
  const auto session = lv2_save_state(h);
  ASSERT_TRUE(session);
  // The host moves two ports; the run sends the changes, and before the worker gets to them
  // the host reopens the session.
  h.controls[0] = 0.3f;
  h.controls[22] = 0.1f;
  render_lv2(h, {{}, {}, kBlock, kBlock});
  ASSERT_TRUE(lv2_restore_state(h, *session));
  lv2_do_work(h);
  ASSERT_TRUE(lv2_restore_state(reference, *session));
  render_lv2(reference, {{}, {}, kBlock, kBlock});
  EXPECT_TRUE(same_bits(render_lv2(h, chord), render_lv2(reference, chord)));
}

}  // namespace
