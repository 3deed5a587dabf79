#include "synth/channel_message.h"

#include "synth/exclusion.h"
#include "synth/plugin_core.h"
#include "synth/synth_api.h"
#include "tone/exact_math.h"

namespace {

constexpr float kInv127 = 0.007874016f;
constexpr float kInv12 = 0.083333336f;
// CC 10 below the centre: 1.02/63, so 62 gives a right gain just above 1.
constexpr float kPanBelow = 0.016190477f;
constexpr float kPanAbove = 0.015625f;   // 1/64
constexpr float kBendStep = 0.0001220703125f;  // 2^-13
constexpr int kBendCentre = 8192;

void set_pan(ChannelState& c, int v) {
  if (v == 63) {
    c.pan_left = 1.0f;
    c.pan_right = 1.0f;
  } else if (v > 63) {
    c.pan_left = 1.0f - static_cast<float>(v - 63) * kPanAbove;
    c.pan_right = 1.0f;
  } else {
    c.pan_left = 1.0f;
    c.pan_right = static_cast<float>(v) * kPanBelow;
  }
}

}  // namespace

void channel_control(ChannelState& c, int cc, int v) {
  switch (cc) {
    case 1:
      c.modulation = static_cast<float>(v) * kInv127;
      break;
    case 6:
      // Data entry sets the bend range only while registered parameter 0 is selected.
      if (c.rpn_lsb * 127 + c.rpn_msb == 0) c.bend_range = exact_exp2f(static_cast<float>(v) * kInv12);
      break;
    case 7:
      c.volume = static_cast<float>(v) * kInv127;
      break;
    case 10:
      set_pan(c, v);
      break;
    case 11:
      c.expression = static_cast<float>(v) * kInv127;
      break;
    case 100:
      c.rpn_lsb = static_cast<uint8_t>(v);
      break;
    case 101:
      c.rpn_msb = static_cast<uint8_t>(v);
      break;
    default:
      break;
  }
}

void channel_bend(ChannelState& c, int b) {
  if (b > kBendCentre) {
    c.bend_factor = static_cast<float>(b - kBendCentre) * kBendStep * (c.bend_range - 1.0f) + 1.0f;
  } else if (b == kBendCentre) {
    c.bend_factor = 1.0f;
  } else {
    // The wheel's lower half runs linearly from 1/bend_range up to 1.
    float r = c.bend_range == 0.0f ? 1.0f : 1.0f / c.bend_range;
    c.bend_factor = r + (1.0f - r) * static_cast<float>(b) * kBendStep;
  }
}

namespace {

int32_t engine_midi(PluginCore& core, uint8_t status, int16_t data1, int16_t data2) {
  enter_render(*core.exclusion);
  const int32_t bits = core_midi(core, status, data1, data2);
  leave_render(*core.exclusion);
  return bits;
}

}  // namespace

int32_t channel_message(PluginCore& core, uint8_t status, uint8_t data1, uint8_t data2) {
  // System messages have no effect; a byte below 0x80 is no status at all.
  if (status >= 0xF0 || status < 0x80) return 0;
  // Data bytes are 7-bit; a host's 128…255 would index past notes[].
  const uint8_t d1 = data1 & 0x7F;
  const uint8_t d2 = data2 & 0x7F;
  ChannelState& c = core.channels[status & 0x0F];
  const uint8_t k = status & 0xF0;
  int32_t bits = 0;
  int16_t a = d1;
  switch (k) {
    case 0x80:
      c.notes[d1] = 0;
      break;
    case 0x90:
      c.notes[d1] = d2;  // velocity 0 ends the note
      break;
    case 0xB0:
      if (d1 == 120 || d1 == 123) {
        for (int note = 0; note < 128; ++note) {
          if (c.notes[note] == 0) continue;
          c.notes[note] = 0;
          bits |= engine_midi(core, 0x80, static_cast<int16_t>(note), 0);
        }
      } else {
        channel_control(c, d1, d2);
      }
      break;
    case 0xE0:
      a = static_cast<int16_t>((d2 << 7) | d1);
      channel_bend(c, a);
      break;
    default:
      break;  // poly pressure, program change, channel pressure: passed on only
  }
  return bits | engine_midi(core, k, a, d2);
}
