/*
 * Puts one channel back to neutral: every note silent, unit gains and bend ratio, modulation off.
 */
#include <cstring>

#include "engine/channel_state.h"

void channel_state_reset(ChannelState& c) {
  std::memset(c.notes, 0, sizeof c.notes);
  c.volume = 1.0f;
  c.expression = 1.0f;
  c.pan_left = 1.0f;
  c.pan_right = 1.0f;
  c.bend_factor = 1.0f;
  c.modulation = 0.0f;
  c.bend_range = 2.0f;
  c.rpn_lsb = 0;
  c.rpn_msb = 0;
}
