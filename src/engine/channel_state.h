// The state of one MIDI channel as the front end's MIDI intake keeps it (notes, controllers,
// bend). The front end writes it on the audio thread between pieces; the engine only reads
// the first channel's state, through a const pointer it is given at set-up.
#pragma once

#include <cstdint>

inline constexpr int kMidiChannels = 16;

struct ChannelState {
  uint8_t notes[128];   // velocity of the last note-on not yet ended, 0 = silent
  float volume;         // CC 7 / 127
  float expression;     // CC 11 / 127
  float pan_left;       // gains from CC 10
  float pan_right;
  float bend_factor;    // pitch ratio from the wheel
  float modulation;     // CC 1 / 127
  float bend_range;     // ratio at full upward bend, 2^(semitones / 12)
  uint8_t rpn_lsb;      // last CC 100
  uint8_t rpn_msb;      // last CC 101
};

// Start values of a channel: nothing sounding, full volume and expression, centred pan and
// bend, a bend range of twelve semitones.
void channel_state_reset(ChannelState& c);
