// The LV2 instance under its threads, for ThreadSanitizer: the audio thread runs with notes
// and changing control ports while a user-interface thread edits through the panel's own
// code (as the editor does through instance-access) and another thread saves state, which
// LV2 allows during runs; with a live host's worker, a worker thread makes the port changes.
// The output stays finite; the sanitizer build reports no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <lv2/state/state.h>

#include "editor/editor_state.h"
#include "editor/interaction.h"
#include "editor/layout.h"
#include "lv2/lv2_synth.h"
#include "synth/plugin_core.h"
#include "lv2_render.h"
#include "panel/panel_state.h"

namespace {

LV2_State_Status keep_nothing(LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) {
  return LV2_STATE_SUCCESS;
}

void runs_edits_and_saves(Lv2Worker worker) {
  constexpr int32_t kBlock = 64;
  Lv2Hosted h;
  h.worker = worker;
  ASSERT_TRUE(open_installed(h, 44100.0f, kBlock)) << h.error;
  Synth* synth = static_cast<Lv2Synth*>(lv2_instance_handle(h))->synth;
  PluginCore& core = *synth_editor_model(synth);
  EditorState ed;
  editor_state_init(ed, synth);
  editor_layout(ed);  // the panel, as the editor's first opening lays it out
  const auto* state = static_cast<const LV2_State_Interface*>(lv2_extension_data(h, LV2_STATE__interface));
  std::atomic<bool> done{false};
  std::atomic<int> edits{0}, saves{0};

  std::thread editor([&] {
    for (int i = 0; !done.load(); ++i)
      for (Control* c = core.link.control_list; c && !done.load(); c = c->next)
        if (c->type == knob && c->index >= 0 && c->index < 42 && c->index != 0 && c->index != 41) {
          apply_value(ed, *c, static_cast<float>((i * 7 + c->index) % 11) / 10.0f);
          edits.fetch_add(1);
        }
  });
  std::thread saver([&] {
    while (!done.load()) {
      state->save(lv2_instance_handle(h), keep_nothing, nullptr, 0, lv2_features(h));
      saves.fetch_add(1);
    }
  });
  std::thread work([&] {
    while (worker == Lv2Worker::deferred && !done.load()) lv2_do_work(h);
  });
  bool all_finite = true;
  std::vector<float> left(kBlock), right(kBlock);
  for (int b = 0; b < 1500; ++b) {
    const HostMidi notes[] = {{b % kBlock, {0x90, static_cast<uint8_t>(48 + b % 24), 100}},
                              {(b * 5) % kBlock, {0x80, static_cast<uint8_t>(48 + (b + 12) % 24), 0}},
                              {3, {0xB0, 21, static_cast<uint8_t>(b % 128)}}};
    lv2_send_midi(h, notes, 3);
    h.controls[23] = static_cast<float>(b % 10) / 10.0f;  // the host automating resonance
    if (b % 25 == 0) h.controls[2] = static_cast<float>(b % 100) / 100.0f;  // and a wave parameter
    float* outs[2] = {left.data(), right.data()};
    lv2_process(h, outs, kBlock);
    for (int i = 0; i < kBlock; ++i) all_finite = all_finite && std::isfinite(left[i]) && std::isfinite(right[i]);
  }
  done.store(true);
  editor.join();
  saver.join();
  work.join();
  EXPECT_TRUE(all_finite);
  EXPECT_GT(edits.load(), 0);
  EXPECT_GT(saves.load(), 0);
}

TEST(Lv2Threads, RunsEditsAndSavesMeetWithoutRaces) { runs_edits_and_saves(Lv2Worker::synchronous); }

TEST(Lv2Threads, WithAWorkerThreadToo) { runs_edits_and_saves(Lv2Worker::deferred); }

}  // namespace
