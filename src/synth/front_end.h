// What every front end does alike around the seam: the shared record's start values before
// core_setup, and the editor told what the engine's calls asked for after a block.
#pragma once

#include <cstdint>

struct PluginCore;

// The engine's redraw bits (core_midi, core_render).
inline constexpr int32_t kRedrawAll = 1 << 0;
inline constexpr int32_t kRepaint = 1 << 1;

// Clears the record and gives it the start values every front end shares: text limits,
// the module's path, rate and block size, the MIDI channels' start states, scale 1.
void core_start(PluginCore& core, float sample_rate, int32_t block_size, const char* module_path);

// After a block, with the bits its engine calls returned: a full redraw counted and the
// window invalidated, or only invalidated. Nothing while no editor window is open. Any
// thread: the link's fields are atomics.
void tell_editor(PluginCore& core, int32_t bits);
