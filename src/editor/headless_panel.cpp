/*
 * Runs the panel without a window. Opening creates the synth, fetches its model and lays out the
 * control list, in that order because each step uses the one before.
 */
#include "editor/headless_panel.h"

#include "synth/plugin_core.h"
#include "facade/synth.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 1024;

}  // namespace

bool headless_panel_open(HeadlessPanel& hp) {
  hp.synth = synth_create(kSampleRate, kBlockSize);
  if (hp.synth == nullptr) return false;
  hp.model = synth_editor_model(hp.synth);
  editor_state_init(hp.ed, hp.synth);
  editor_layout(hp.ed);
  core_set_redraws(*hp.model, 2);
  return true;
}

bool headless_panel_select(HeadlessPanel& hp, int32_t program) {
  // Rejected before synth_select_program, so a bad index leaves the program and redraw count
  // unchanged.
  if (program < 0 || program >= synth_info(hp.synth).program_count) return false;
  synth_select_program(hp.synth, program);
  core_set_redraws(*hp.model, 1);
  return true;
}

void headless_panel_close(HeadlessPanel& hp) {
  synth_destroy(hp.synth);
  hp.synth = nullptr;
  hp.model = nullptr;
}
