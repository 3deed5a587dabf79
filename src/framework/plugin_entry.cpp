// The module's entry point. A host calls it once per plug-in instance it wants.
#include <new>

#include "framework/zin_gui.h"
#include "framework/zin_vst.h"

#if defined(_WIN32)
#define HALVERN_EXPORT extern "C"
#else
#define HALVERN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Asks the host for its interface version (a host answering 0 gets no plug-in), then makes
// one plug-in object and hands the host its record. A synth that cannot make its engine
// gives no plug-in either, rather than one that fails later.
HALVERN_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
  if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  zinVst* plugin = new (std::nothrow) zinVst(host, editor_make);
  if (!plugin) return nullptr;
  if (!plugin->usable()) {
    delete plugin;
    return nullptr;
  }
  return plugin->getAeffect();
}

#if !defined(_WIN32)
// Older hosts look for the entry under the name `main`. The function cannot be called
// `main` in C++, so the exported name is given to the linker directly. (The Windows module
// names the alias in its .def file.)
HALVERN_EXPORT AEffect* halvern_main_entry(audioMasterCallback host) __asm__("main");
AEffect* halvern_main_entry(audioMasterCallback host) { return VSTPluginMain(host); }
#endif
