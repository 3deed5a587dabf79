// Writes the bundle's descriptions from the synth itself, so nothing is typed twice:
// manifest.ttl, halvern.ttl (the plug-in with its ports, defaults from the start patch, and
// its editor) and presets.ttl (every program of the factory bank, by its name, with the
// values its parameters read and its index as state). Run by the build:
//   halvern_lv2_ttl BUNDLE_DIR BINARY_NAME
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <lv2/urid/urid.h>

#include "lv2/lv2_ports.h"
#include "lv2/lv2_synth.h"
#include "lv2/lv2_uris.h"
#include "facade/synth.h"

namespace {

// Each of the three files starts with this block, because a Turtle file is parsed on its own and a
// prefix must be declared before it is used. The blank line at its end separates it from the first
// subject.
constexpr char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A map that is enough to make an instance outside a host.
LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
  // The handle is the std::map that main owns, so ids stay the same for as long as that map lives.
  auto& known = *static_cast<std::map<std::string, LV2_URID>*>(handle);
  // emplace leaves an existing entry alone, so asking twice for one URI gives the same id. The
  // first URI gets 1 and the next new one 2; 0 is never given out, since LV2 reserves it for a
  // failed mapping.
  auto [it, added] = known.emplace(uri, static_cast<LV2_URID>(known.size() + 1));
  return it->second;
}

// Every float exactly: the decimal of its double reads back as the same float.
std::string number(float v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
  std::string s = buf;
  // Turtle reads a bare 1 as an integer, so a whole value gets a fraction: 1 becomes 1.0, while
  // 0.5 already has its point and stays as it is.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// Makes a Turtle string literal: a backslash goes before each quote and backslash, so a"b becomes
// "a\"b". The text must not be null.
std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

// Returns the URI with its angle brackets, ready to stand as a subject; k = 7 ends in :preset:07>.
// The manifest and presets.ttl both build it here, because a host joins the two descriptions by
// this exact URI.
std::string preset_uri(int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d>", k % 100);
  return std::string("<" HALVERN_LV2_PRESET_PREFIX) + buf;
}

// Slot 0 is the scratch slot "[*keep]", as a VST 2 host lists it.
std::string program_name(Lv2Synth& s, int k) {
  char name[32];
  synth_program_name(s.synth, k, name, sizeof name);
  return name;
}

// Binary mode keeps the line ends as they are in the text on every platform.
bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may fail to reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

// The short index a host reads first: it names each subject and points to the file with the
// details. The binary's name goes between angle brackets unescaped, as a URI relative to the
// bundle, so it must be valid there.
std::string manifest(const std::string& binary, int programs) {
  std::string t = kPrefixes;
  t += "<" HALVERN_LV2_URI ">\n  a lv2:Plugin ;\n  lv2:binary <" + binary +
       "> ;\n  rdfs:seeAlso <halvern.ttl> .\n\n";
  t += "<" HALVERN_LV2_UI_URI ">\n  a ui:X11UI ;\n  ui:binary <" + binary + "> ;\n  rdfs:seeAlso <halvern.ttl> .\n";
  for (int k = 0; k < programs; ++k) {
    t += "\n";
    t += preset_uri(k);
    t += "\n  a pset:Preset ;\n  lv2:appliesTo <" HALVERN_LV2_URI "> ;\n  rdfs:seeAlso <presets.ttl> .\n";
  }
  return t;
}

// Returns only the inside of one port's brackets, with no closing separator, so that the
// enumeration can still be appended and the caller can add the brackets.
std::string control_port(uint32_t i, float start) {
  const Lv2ParamPort& p = lv2_param_port(i);
  std::string t = "    a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " + std::to_string(i) +
                  " ;\n    lv2:symbol " + quoted(p.symbol) + " ;\n    lv2:name " + quoted(p.name) +
                  " ;\n    lv2:default " + number(start) + " ;\n    lv2:minimum 0.0 ;\n    lv2:maximum 1.0";
  if (p.choices) {
    t += " ;\n    lv2:portProperty lv2:enumeration ;\n    lv2:scalePoint";
    // The comma goes before every choice but the first, so the list never ends in a stray
    // separator.
    for (int32_t c = 0; c < p.choice_count; ++c)
      t += std::string(c ? " ,\n      " : " ") + "[ rdfs:label " + quoted(p.choices[c].label) + " ; rdf:value " +
           number(p.choices[c].value) + " ]";
  }
  return t;
}

// The defaults are read from the program that is current at the time of the call, so this must run
// before presets(), which selects others.
std::string plugin_description(Lv2Synth& s, const std::string& binary) {
  std::string t = kPrefixes;
  t += "<" HALVERN_LV2_URI ">\n  a lv2:InstrumentPlugin , lv2:Plugin , doap:Project ;\n"
       "  doap:name \"Halvern\" ;\n  doap:maintainer [ foaf:name \"Quillonia\" ] ;\n"
       "  lv2:requiredFeature urid:map ;\n  lv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
       "  opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
       "  lv2:extensionData state:interface ;\n  ui:ui <" HALVERN_LV2_UI_URI "> ;\n  lv2:port [\n";
  // Each round closes its port and opens the next bracket, which relies on the MIDI port following
  // the loop.
  for (uint32_t i = 0; i < kLv2ParamPorts; ++i)
    t += control_port(i, synth_param(s.synth, static_cast<int32_t>(i))) + "\n  ] , [\n";
  t += "    a lv2:InputPort , atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
       "    atom:supports midi:MidiEvent ;\n    lv2:designation lv2:control ;\n    lv2:index " +
       std::to_string(kLv2MidiPort) + " ;\n    lv2:symbol \"midi_in\" ;\n    lv2:name \"MIDI input\"\n  ] , [\n";
  t += "    a lv2:OutputPort , lv2:AudioPort ;\n    lv2:index " + std::to_string(kLv2OutLeft) +
       " ;\n    lv2:symbol \"out_left\" ;\n    lv2:name \"Left\"\n  ] , [\n";
  t += "    a lv2:OutputPort , lv2:AudioPort ;\n    lv2:index " + std::to_string(kLv2OutRight) +
       " ;\n    lv2:symbol \"out_right\" ;\n    lv2:name \"Right\"\n  ] , [\n";
  // The last port closes the list and ends the plug-in's statement with a full stop; a port added
  // after it would have to take over that ending.
  t += "    a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " + std::to_string(kLv2FreewheelPort) +
       " ;\n    lv2:symbol \"freewheel\" ;\n    lv2:name \"Free-wheeling\" ;\n    lv2:designation lv2:freeWheeling ;\n"
       "    lv2:portProperty lv2:toggled , lv2:integer ;\n    lv2:default 0 ;\n    lv2:minimum 0 ;\n    lv2:maximum 1\n  ] .\n\n";
  // These required features mirror the editor's code: instantiate returns null without a parent or
  // instance-access, and the editor is driven by idle calls. Resize is optional because
  // instantiate checks for it first.
  t += "<" HALVERN_LV2_UI_URI ">\n  a ui:X11UI ;\n  ui:binary <" + binary +
       "> ;\n  lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
       "  lv2:optionalFeature ui:resize ;\n  lv2:extensionData ui:idleInterface .\n\n";
  t += "<" HALVERN_LV2_STATE_BANK ">\n  a rdf:Property ;\n  rdfs:label \"program bank\" ;\n"
       "  rdfs:comment \"The 33 programs, 312 bytes each, as the VST 2 bank chunk holds them.\" .\n\n";
  t += "<" HALVERN_LV2_STATE_PROGRAM ">\n  a rdf:Property ;\n  rdfs:label \"current program\" ;\n"
       "  rdfs:comment \"Index of the program the synth plays, 0 to 32.\" ;\n  rdfs:range xsd:int .\n";
  return t;
}

// Steps the synth through its programs and leaves the last one selected, so nothing that needs the
// start patch may follow.
std::string presets(Lv2Synth& s) {
  std::string t = kPrefixes;
  for (int k = 0; k < synth_info(s.synth).program_count; ++k) {
    // synth_param takes no program index, so the program has to be selected before its values are
    // read.
    synth_select_program(s.synth, k);
    t += preset_uri(k) + "\n  a pset:Preset ;\n  lv2:appliesTo <" HALVERN_LV2_URI "> ;\n  rdfs:label " +
         quoted(program_name(s, k).c_str()) + " ;\n  state:state [ <" HALVERN_LV2_STATE_PROGRAM "> " +
         std::to_string(k) + " ] ;\n  lv2:port";
    for (uint32_t i = 0; i < kLv2ParamPorts; ++i)
      t += std::string(i ? " ,\n    " : " ") + "[ lv2:symbol " + quoted(lv2_param_port(i).symbol) +
           " ; pset:value " + number(synth_param(s.synth, static_cast<int32_t>(i))) + " ]";
    t += " .\n\n";
  }
  return t;
}

}  // namespace

// Exits with 0 when all three files are written, 1 when the synth or a file fails, and 2 for wrong
// arguments.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: halvern_lv2_ttl BUNDLE_DIR BINARY_NAME\n");
    return 2;
  }
  // Declared before the synth is made and alive until after it is freed, since the map feature
  // points to it.
  std::map<std::string, LV2_URID> known;
  LV2_URID_Map map{&known, map_uri};
  const LV2_Feature map_feature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&map_feature, nullptr};
  Lv2Synth* s = lv2_synth_make(44100.0, features);
  if (!s) {
    std::fprintf(stderr, "halvern_lv2_ttl: the synth could not be made\n");
    return 1;
  }
  const std::string dir = argv[1], binary = argv[2];
  // The && chain fixes the order: the plug-in's defaults are read before presets() changes the
  // program, and a failed write skips the files after it.
  const bool ok = write_file(dir + "/manifest.ttl", manifest(binary, synth_info(s->synth).program_count)) &&
                  write_file(dir + "/halvern.ttl", plugin_description(*s, binary)) &&
                  write_file(dir + "/presets.ttl", presets(*s));
  lv2_synth_free(s);
  if (!ok) std::fprintf(stderr, "halvern_lv2_ttl: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
