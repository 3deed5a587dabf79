// Where the halvern tool finds the Halvern module when no --plugin is given.
#pragma once

#include <string>

// The Halvern module beside this executable, in ../lib/vst (the installed layout), or where
// the build put it (its relative place is fixed by the build); an empty text when the
// executable's own path cannot be found.
std::string default_plugin_path();
