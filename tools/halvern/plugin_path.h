// Where the halvern tool finds the Halvern module when no --plugin is given.
#pragma once

#include <string>
#include <vector>

// The Halvern module beside this executable, in ../lib/vst (the installed layout), or where
// the build put it (its relative place is fixed by the build); an empty text when the
// executable's own path cannot be found.
std::string default_plugin_path();

// What --plugin names: a path (anything with a folder separator) as it is; a bare module
// name ("Halvern" or "Halvern.so") is looked up where Linux hosts look, in this order: the
// folders of VST_PATH, then of LXVST_PATH (lists separated by ':'), ~/.vst,
// /usr/local/lib/vst, /usr/lib/vst; the name is tried as given and with the platform's
// module extension. Found nowhere, the file of that name in the current folder is meant.
std::string find_plugin_module(const std::string& name);
// The folders find_plugin_module searches, in order.
std::vector<std::string> plugin_search_folders();
