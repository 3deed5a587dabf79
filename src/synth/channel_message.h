// One MIDI channel message as every front end applies it between two rendered pieces: what
// it does to its channel's state (notes, controllers, the pitch-bend wheel), then the engine
// call. Audio thread.
#pragma once

#include <cstdint>

struct ChannelState;
struct PluginCore;

// Controller cc (0…127) with value v (0…127): modulation, RPN data entry for the bend range,
// volume, pan, expression and the RPN numbers. CC 120/123 are swept by channel_message;
// every other controller changes nothing.
void channel_control(ChannelState& c, int cc, int v);
// Pitch-bend position b (0…16383, 8192 centred) onto bend_factor through bend_range.
void channel_bend(ChannelState& c, int b);

// Status and two data bytes (masked to 7 bits here): the channel's state first, then
// core_midi, each engine call inside the render side of core.exclusion. CC 120 and 123
// first end every note the channel still marks, one note-off each. System messages and
// bytes below 0x80 do nothing. Returns the engine's redraw bits.
int32_t channel_message(PluginCore& core, uint8_t status, uint8_t data1, uint8_t data2);
