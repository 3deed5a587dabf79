#include "editor/headless_panel.h"

#include <new>
#include <cstring>

#include "editor/layout.h"
#include "synth/synth_api.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 1024;

}  // namespace

bool headless_panel_open(HeadlessPanel& hp) {
  std::memset(&hp.core, 0, sizeof hp.core);
  PluginCore& core = hp.core;
  core.sample_rate = kSampleRate;
  core.inv_sample_rate = 1.0f / kSampleRate;
  core.block_size = kBlockSize;
  core.id.gui_scale = 1.0f;
  for (ChannelState& c : core.channels) channel_state_reset(c);
  core_setup(core);
  if (core.engine == nullptr || core.id.param_count <= 0) return false;
  hp.values.reset(new (std::nothrow) float[static_cast<size_t>(core.id.param_count)]());
  core.param_values = hp.values.get();
  if (core.param_values == nullptr) return false;
  editor_state_init(hp.ed, &core);
  build_layout(core);
  core_set_redraws(core, 2);
  return true;
}

bool headless_panel_select(HeadlessPanel& hp, int32_t program) {
  if (program < 0 || program >= hp.core.id.program_count) return false;
  core_select_program(hp.core, program);
  hp.core.cur_program = program;
  core_set_redraws(hp.core, 1);
  return true;
}

void headless_panel_close(HeadlessPanel& hp) {
  core_release(hp.core);
  hp.core.param_values = nullptr;
  hp.values.reset();
  hp.core.link.control_list = nullptr;
}
