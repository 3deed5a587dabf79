// What the commands need of an LV2 plug-in (Linux) beyond src/host: programs by its
// presets, and what `halvern info` shows. The plug-in is named by its bundle folder
// (NAME.lv2) or its URI; host/lv2_plugin.h does the loading.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "host/lv2_plugin.h"

// Index of `text` among the presets: a number below their count, or a label matched exactly.
// Returns −1 with `error` set when there is no such preset.
int32_t lv2_find_preset(const Lv2Hosted& h, const std::string& text, std::string& error);

// Prints identity, ports and presets; 0, or 1 with a message on err.
int print_lv2_info(const std::string& what, std::ostream& out, std::ostream& err);
