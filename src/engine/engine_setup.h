// A whole engine in one call, as every user of the engine makes it: constructed on the
// front end's channel state, the bank filled from the factory table, the start state built
// and prepared for the host's rate and block size.
#pragma once

#include <cstdint>

struct ChannelState;
struct SynthEngine;

// start_mode, when not 0, replaces the start record's rate mode (1 "x1", 2 "x2", 3 "SCC")
// before the start state is built. Null when the engine cannot be allocated.
SynthEngine* engine_create(const ChannelState* channel, float sample_rate, int32_t block_size,
                           int8_t start_mode = 0);
// Releases everything the engine owns, then the engine. Null does nothing.
void engine_free(SynthEngine* e);
