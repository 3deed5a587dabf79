// Preset files between a file and a hosted VST 2.4 plug-in, as hosts exchange them: a
// chunk plug-in (effFlagsProgramChunks) gets and gives its state through effSetChunk and
// effGetChunk (index 1 for one program, 0 for the bank); any other plug-in through
// effSetProgram, setParameter/getParameter and the program name.
#pragma once

#include <string>

#include "host/hosted_plugin.h"
#include "preset_file.h"

// Reads and checks a .fxp or .fxb file; `error` names the file.
bool preset_read(const std::string& path, PresetFile& file, std::string& error);

// Loads the preset into the plug-in: a program file into the current program, a bank into
// the bank (then its current program, if the file names one). Refuses a file saved for
// another plug-in, naming both identifiers, and one whose form or counts the plug-in
// cannot take. `path` is for messages.
bool preset_apply(HostedPlugin& h, const PresetFile& file, const std::string& path, std::string& error);

// The current program (bank false) or the whole bank of the plug-in as a preset file.
PresetFile preset_capture(HostedPlugin& h, bool bank);
