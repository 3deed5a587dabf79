/*
 * Moves presets between files, PresetFile records and a hosted plug-in. Loading runs preset_read,
 * then preset_apply, which checks the identifier, the form and the counts before it changes
 * anything in the plug-in; preset_capture goes the other way. State travels as one opaque chunk or
 * as parameters and names. The latter act on the program that is selected at the time, so a bank
 * is handled by selecting its programs in turn.
 */
#include "preset_exchange.h"

#include <cstring>

#include "input_files.h"

namespace {

bool chunk_plugin(const HostedPlugin& h) { return (h.effect->flags & effFlagsProgramChunks) != 0; }

std::string program_name(HostedPlugin& h) {
  char buf[512] = {};
  hosted_dispatch(h, effGetProgramName, 0, 0, buf);
  return std::string(buf, strnlen(buf, sizeof buf));
}

void set_program(HostedPlugin& h, const PresetProgram& p) {
  for (size_t i = 0; i < p.params.size(); ++i) hosted_set_param(h, static_cast<int32_t>(i), p.params[i]);
  char name[64] = {};
  // Copies at most 24 characters; the zeroed 64-byte buffer supplies the terminator that strncpy
  // leaves out for a longer name.
  std::strncpy(name, p.name.c_str(), 24);
  hosted_dispatch(h, effSetProgramName, 0, 0, name);
}

PresetProgram get_program(HostedPlugin& h) {
  PresetProgram p;
  p.name = program_name(h);
  for (int32_t i = 0; i < h.effect->numParams; ++i) p.params.push_back(hosted_get_param(h, i));
  return p;
}

bool counts_fit(HostedPlugin& h, const PresetFile& f, const std::string& path, std::string& error) {
  auto refuse = [&](const std::string& why) {
    error = path + ": " + why;
    return false;
  };
  const AEffect& e = *h.effect;
  if (f.chunk && !chunk_plugin(h))
    return refuse("the preset holds a state chunk, but the plug-in takes its programs as parameters only");
  // What a chunk holds is known only to the plug-in, so there are no counts to compare.
  if (f.chunk) return true;
  // Wraps a single program as a list of one, so that the same loop checks both kinds of file.
  const std::vector<PresetProgram> one{{f.name, f.params}};
  const std::vector<PresetProgram>& programs = f.bank ? f.programs : one;
  // A smaller bank is accepted: 16 programs go into slots 0 to 15 of a 32-program plug-in and the
  // other slots are not written. The parameter count must match exactly.
  if (f.bank && static_cast<int32_t>(programs.size()) > e.numPrograms)
    return refuse("the bank has " + std::to_string(programs.size()) + " programs, the plug-in " +
                  std::to_string(e.numPrograms));
  for (const PresetProgram& p : programs)
    if (static_cast<int32_t>(p.params.size()) != e.numParams)
      return refuse("a program has " + std::to_string(p.params.size()) + " parameters, the plug-in " +
                    std::to_string(e.numParams));
  return true;
}

}  // namespace

bool preset_read(const std::string& path, PresetFile& file, std::string& error) {
  std::vector<uint8_t> bytes;
  // Asking for one byte over the limit tells a file of exactly 67108864 bytes, which passes, from
  // a longer one, which is refused.
  if (!read_file_bytes(path, kMaxPresetFileBytes + 1, bytes, error)) return false;
  if (bytes.size() > kMaxPresetFileBytes) {
    error = path + ": the file is larger than 64 MiB; that is no preset file";
    return false;
  }
  std::string why;
  if (!preset_file_parse(bytes.data(), bytes.size(), file, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

bool preset_apply(HostedPlugin& h, const PresetFile& f, const std::string& path, std::string& error) {
  if (f.fx_id != h.effect->uniqueID) {
    error = path + " was saved for the plug-in " + preset_id_text(f.fx_id) + ", but this plug-in is " +
            preset_id_text(h.effect->uniqueID);
    return false;
  }
  if (!counts_fit(h, f, path, error)) return false;
  if (f.chunk) {
    // The last argument is true for one program and false for a bank; an answer of zero is taken
    // as a refusal.
    if (hosted_set_chunk(h, f.data.data(), f.data.size(), !f.bank) == 0) {
      error = "the plug-in refused the state in " + path;
      return false;
    }
  } else if (!f.bank) {
    set_program(h, {f.name, f.params});
  } else {
    for (size_t i = 0; i < f.programs.size(); ++i) {
      hosted_dispatch(h, effSetProgram, 0, static_cast<VstIntPtr>(i));
      set_program(h, f.programs[i]);
    }
  }
  // Comes after loading, because the loop above moves the selection. The range test passes over −1
  // and any index beyond the plug-in's bank.
  if (f.bank && f.current_program >= 0 && f.current_program < h.effect->numPrograms)
    hosted_dispatch(h, effSetProgram, 0, f.current_program);
  return true;
}

PresetFile preset_capture(HostedPlugin& h, bool bank) {
  PresetFile f;
  f.bank = bank;
  f.chunk = chunk_plugin(h);
  f.fx_id = h.effect->uniqueID;
  f.fx_version = h.effect->version;
  f.num_params = h.effect->numParams;
  f.num_programs = h.effect->numPrograms;
  // Taken before the bank loop selects other programs; it is both the value stored in the file and
  // the selection restored at the end.
  const VstIntPtr current = hosted_dispatch(h, effGetProgram);
  if (!bank) f.name = program_name(h);
  if (bank) f.current_program = static_cast<int32_t>(current);
  if (f.chunk) {
    std::vector<unsigned char> data = hosted_get_chunk(h, !bank);
    f.data.assign(data.begin(), data.end());
  } else if (!bank) {
    f.params = get_program(h).params;
  } else {
    for (int32_t i = 0; i < h.effect->numPrograms; ++i) {
      hosted_dispatch(h, effSetProgram, 0, i);
      f.programs.push_back(get_program(h));
    }
    hosted_dispatch(h, effSetProgram, 0, current);
  }
  return f;
}
