/*
 * Zeroes and seeds the shared record, then turns the engine's redraw bits into invalidations of
 * the editor window.
 */
#include "synth/front_end.h"

#include <cstring>

#include "platform/window_invalidate.h"
#include "synth/plugin_core.h"

void core_start(PluginCore& core, float sample_rate, int32_t block_size, const char* module_path) {
  std::memset(&core, 0, sizeof core);
  core.id.vendor_len = 64;
  core.id.product_len = 64;
  core.id.param_text_len = 8;
  core.id.gui_scale = 1.0f;
  // Only the pointer is kept, so the string must outlive its use through the record.
  core.module_path = module_path;
  core.sample_rate = sample_rate;
  core.block_size = block_size;
  for (ChannelState& c : core.channels) channel_state_reset(c);
}

void tell_editor(PluginCore& core, int32_t bits) {
  void* window = core_window(core);
  if (!window) return;
  // With both bits set, this branch's single invalidation also covers the repaint.
  if (bits & kRedrawAll) {
    core_add_redraws(core, 1);
    window_invalidate(window);
  } else if (bits & kRepaint) {
    window_invalidate(window);
  }
}
