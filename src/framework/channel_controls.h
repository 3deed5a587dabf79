// What the controllers and the pitch-bend wheel do to one channel's state.
#pragma once

#include <cstdint>

struct ChannelState;

// Controller cc (0…127) with value v (0…127): modulation, RPN data entry for the bend range,
// volume, pan, expression and the RPN numbers. CC 120/123 are swept by the caller; every
// other controller changes nothing.
void channel_control(ChannelState& c, int cc, int v);
// Pitch-bend position b (0…16383, 8192 centred) onto bend_factor through bend_range.
void channel_bend(ChannelState& c, int b);
