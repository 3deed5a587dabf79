// The sound of the plug-in module itself for a fixed script of host calls, as a DAW drives
// it: MIDI events through effProcessEvents (notes, wheel, bend, pan, volume, expression,
// synth controllers), audio through processReplacing in blocks that are not a power of two.
#pragma once

class BitDumpWriter;

// Loads the module at path and writes one section of sound per rate and program.
// Returns false when the module cannot be loaded or gives no plug-in.
bool dump_module_sound(BitDumpWriter& w, const char* path);
