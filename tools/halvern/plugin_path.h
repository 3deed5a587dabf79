// Where the halvern tool finds the Halvern module when no --plugin is given.
#pragma once

#include <string>

// The module built beside this executable (its relative place is fixed by the build), or
// an empty text when the executable's own path cannot be found.
std::string default_plugin_path();
