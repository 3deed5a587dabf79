/*
 * Asks one plug-in about itself and writes the answers as an aligned text report or as one JSON
 * object. The command's callback picks the route: where LV2 support is built in, an LV2 name goes
 * to the LV2 report, and anything else is resolved to a module path for print_plugin_info. That
 * function opens the plug-in, lends the same open handle to the printers in turn and closes it
 * when they are done, so the printers need h.effect to be valid and leave its lifetime alone. A
 * non-zero result leaves the callback as an exception that carries the exit status.
 */
#include "info.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iomanip>
#include <iostream>

#include "host/hosted_plugin.h"
#include "cli_words.h"
#include "json_text.h"
#include "plugin_path.h"
#if HALVERN_LV2
#include "lv2_access.h"
#endif

namespace {

constexpr VstInt32 kHalvernId = 0x6B717A64;  // 'kqzd'

struct FlagName {
  VstInt32 bit;
  const char* name;
};

// Both flag_names and json_flags walk this table from the top, so its order is the order of the
// output. A bit without an entry shows in the text report as "other bits" and in JSON only inside
// the raw flags number.
constexpr FlagName kFlagNames[] = {
    {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
    {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
    {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
    {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
    {effFlagsCanDoubleReplacing, "CanDoubleReplacing"},
};

std::string flag_names(VstInt32 flags) {
  std::string names;
  VstInt32 known = 0;
  for (const FlagName& f : kFlagNames) {
    // Collected whether or not the bit is set, so that after the loop ~known covers exactly the
    // bits the table cannot name.
    known |= f.bit;
    if (!(flags & f.bit)) continue;
    if (!names.empty()) names += ' ';
    names += f.name;
  }
  // With HasEditor and one unnamed bit set the text is "HasEditor and other bits"; with no bit set
  // at all it stays empty.
  if (flags & ~known) names += names.empty() ? "other bits" : " and other bits";
  return names;
}

// The identifier's four characters, first from the top byte; unprintable ones as '?'.
std::string id_text(VstInt32 id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // The mask leaves one byte per step: 0x6B717A64 gives 6B, 71, 7A and 64 for the shifts 24, 16,
    // 8 and 0.
    const int c = (static_cast<uint32_t>(id) >> shift) & 0xFF;
    s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return s;
}

void print_identity(HostedPlugin& h, std::ostream& out) {
  const AEffect& e = *h.effect;
  // Both formats used below need at most 11 bytes: "0x", eight digits and the terminator.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(e.uniqueID));
  out << "effect name:     " << hosted_effect_name(h) << '\n'
      << "vendor:          " << hosted_vendor(h) << '\n'
      << "product:         " << hosted_product(h) << '\n'
      << "vendor version:  " << hosted_dispatch(h, effGetVendorVersion) << '\n'
      << "unique id:       " << id_text(e.uniqueID) << " (" << hex << ")\n"
      << "version:         " << e.version << '\n'
      << "VST version:     " << hosted_dispatch(h, effGetVstVersion) << '\n'
      << "category:        " << hosted_dispatch(h, effGetPlugCategory) << '\n'
      << "programs:        " << e.numPrograms << '\n'
      << "parameters:      " << e.numParams << '\n'
      << "inputs:          " << e.numInputs << '\n'
      << "outputs:         " << e.numOutputs << '\n'
      << "initial delay:   " << e.initialDelay << '\n';
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(e.flags));
  out << "flags:           " << hex << " (" << flag_names(e.flags) << ")\n";
}

void print_programs(HostedPlugin& h, std::ostream& out) {
  out << "\nprograms\n";
  for (VstInt32 i = 0; i < h.effect->numPrograms; ++i)
    out << std::setw(4) << i << "  " << hosted_program_name(h, i) << '\n';
}

void print_parameters(HostedPlugin& h, std::ostream& out) {
  out << "\nparameters        name      label     value     display\n";
  for (VstInt32 i = 0; i < h.effect->numParams; ++i) {
    const float value = hosted_get_param(h, i);
    char v[32];
    // Made into text first, so the column width and left alignment apply to it as to the names;
    // snprintf cuts a value too long for the buffer.
    std::snprintf(v, sizeof v, "%.6f", static_cast<double>(value));
    // std::left stays in force on the stream until changed, so the row ends with std::right;
    // without it the next row's index would lose its right alignment. setw lasts for one item and
    // is repeated.
    out << std::setw(4) << i << "              " << std::left << std::setw(10) << hosted_param_name(h, i)
        << std::setw(10) << hosted_param_label(h, i) << std::setw(10) << v << hosted_param_display(h, i)
        << std::right << '\n';
  }
}

// Why a host sees the names it sees: they come from the plug-in's own fixed table, one name
// and label per parameter slot, whatever the parameter does in the current program.
void print_name_note(HostedPlugin& h, std::ostream& out) {
  out << "\nnames\n"
      << "  A host shows the effect name, vendor and product, and for each parameter the name\n"
      << "  and label below, as the plug-in's fixed name table gives them (a parameter name\n"
      << "  and label hold at most 8 characters). They name a parameter's slot, not what it\n"
      << "  does in the current program; an empty name is an empty entry of the table.\n";
  if (h.effect->uniqueID == kHalvernId)
    out << "  Halvern's table calls P0 \"Level\" with the label \"[%]\", though P0 sets the\n"
        << "  wave-form type, and leaves P27 to P41 without names: hosts show those slots\n"
        << "  by number.\n";
}

// Bits outside the table get no entry here, and no known bit at all gives []. A script that needs
// the others must read the raw number print_json writes as "flags".
std::string json_flags(VstInt32 flags) {
  std::string list;
  for (const FlagName& f : kFlagNames)
    if (flags & f.bit) list += (list.empty() ? "" : ", ") + json_string(f.name);
  return "[" + list + "]";
}

// Texts pass through json_string, while numbers are streamed as they are. The id appears both
// ways: as four characters, and as a signed decimal number, 1802599012 for 0x6B717A64.
void print_json(HostedPlugin& h, const std::string& module, std::ostream& out) {
  const AEffect& e = *h.effect;
  out << "{\n  \"module\": " << json_string(module) << ",\n  \"effect_name\": " << json_string(hosted_effect_name(h))
      << ",\n  \"vendor\": " << json_string(hosted_vendor(h)) << ",\n  \"product\": " << json_string(hosted_product(h))
      << ",\n  \"vendor_version\": " << hosted_dispatch(h, effGetVendorVersion)
      << ",\n  \"unique_id\": " << json_string(id_text(e.uniqueID)) << ",\n  \"unique_id_number\": " << e.uniqueID
      << ",\n  \"version\": " << e.version << ",\n  \"vst_version\": " << hosted_dispatch(h, effGetVstVersion)
      << ",\n  \"category\": " << hosted_dispatch(h, effGetPlugCategory) << ",\n  \"inputs\": " << e.numInputs
      << ",\n  \"outputs\": " << e.numOutputs << ",\n  \"initial_delay\": " << e.initialDelay
      << ",\n  \"flags\": " << e.flags << ",\n  \"flag_names\": " << json_flags(e.flags) << ",\n  \"programs\": [";
  // The separator is written ahead of each element, a bare newline for the first and a comma for
  // the rest, so no comma trails and zero programs leave an empty array.
  for (VstInt32 i = 0; i < e.numPrograms; ++i)
    out << (i ? ",\n" : "\n") << "    {\"index\": " << i << ", \"name\": " << json_string(hosted_program_name(h, i)) << "}";
  out << "\n  ],\n  \"parameters\": [";
  for (VstInt32 i = 0; i < e.numParams; ++i) {
    char v[32];
    // Nine significant digits are enough to read the same 32-bit float back, which the six
    // decimals of the text report do not promise.
    std::snprintf(v, sizeof v, "%.9g", static_cast<double>(hosted_get_param(h, i)));
    out << (i ? ",\n" : "\n") << "    {\"index\": " << i << ", \"name\": " << json_string(hosted_param_name(h, i))
        << ", \"label\": " << json_string(hosted_param_label(h, i)) << ", \"value\": " << v
        << ", \"display\": " << json_string(hosted_param_display(h, i)) << "}";
  }
  out << "\n  ]\n}\n";
}

}  // namespace

int print_plugin_info(const std::string& plugin_path, std::ostream& out, std::ostream& err, bool json) {
  if (plugin_path.empty()) {
    err << "halvern: no plug-in module given and none found beside the tool\n";
    return 1;
  }
  HostedPlugin h;
  if (!hosted_open(h, plugin_path)) {
    err << "halvern: " << h.error << '\n';
    return 1;
  }
  if (json) {
    print_json(h, plugin_path, out);
  } else {
    out << "module:          " << plugin_path << '\n';
    print_identity(h, out);
    print_programs(h, out);
    print_parameters(h, out);
    print_name_note(h, out);
  }
  // Closed only after the last printer, because each of them may still query the plug-in while it
  // writes.
  hosted_close(h);
  return 0;
}

void add_info_command(CLI::App& app) {
  auto* cmd = app.add_subcommand("info", "Show a plug-in's identity, counts, flags, programs and parameters");
  // The options write through references to these two values when the command line is parsed,
  // after this function has returned. The callback's copies of the shared pointers keep them alive
  // until then.
  auto plugin = std::make_shared<std::string>(default_plugin_path());
  auto json = std::make_shared<bool>(false);
  // The parser lets leftover words through, and the callback hands them to reject_extras before
  // any plug-in is loaded.
  cmd->allow_extras();
  cmd->add_option("--plugin", *plugin, "Plug-in module to load: a path or a module name (default: the Halvern module built beside halvern), or an LV2 plug-in: NAME.lv2 or its URI")->type_name("PATH|NAME");
  cmd->add_flag("--json", *json, "print the same as one JSON object, for scripts");
  last_value_wins(*cmd);
  cmd->callback([cmd, plugin, json] {
    reject_extras(*cmd);
#if HALVERN_LV2
    if (lv2_names_plugin(*plugin)) {
      const int rc = print_lv2_info(*plugin, std::cout, std::cerr);
      if (rc != 0) throw CLI::RuntimeError(rc);
      return;
    }
#endif
    const int rc = print_plugin_info(find_plugin_module(*plugin), std::cout, std::cerr, *json);
    // A callback has no return value, so the status travels as CLI11's RuntimeError.
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}
