// Small helpers for the --json outputs: texts from a plug-in are bytes of no promised
// encoding, so every byte outside printable ASCII is written as a \u escape (as Latin-1),
// which keeps the output valid JSON whatever the plug-in answers.
#pragma once

#include <string>

// The text as a JSON string literal, quotes included.
std::string json_string(const std::string& text);
