// The preset files every VST 2 host saves and loads: .fxp (one program) and .fxb (a bank),
// each in its opaque-chunk form ('FPCh', 'FBCh': the plug-in's own state bytes) or its
// parameter form ('FxCk', 'FxBk': normalised parameter values and program names). All
// numbers in them are big-endian. This file only turns records into bytes and back; what
// goes to or comes from a plug-in is in preset_exchange.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One program in the parameter form.
struct PresetProgram {
  std::string name;  // at most 27 characters are stored
  std::vector<float> params;
};

struct PresetFile {
  bool bank = false;     // .fxb, else .fxp
  bool chunk = false;    // opaque-chunk form, else parameter form
  int32_t fx_id = 0;     // the plug-in's uniqueID
  int32_t fx_version = 0;
  int32_t num_params = 0;       // .fxp header field (the chunk form carries it without meaning)
  int32_t current_program = -1; // .fxb version 2; −1 when the file has none
  std::string name;             // .fxp: the program's name
  std::vector<uint8_t> data;    // chunk form: the plug-in's bytes
  std::vector<float> params;    // .fxp parameter form
  std::vector<PresetProgram> programs;  // .fxb parameter form
  int32_t num_programs = 0;     // .fxb: programs in the bank
};

// Larger files are refused before they are read; no plug-in's state comes near.
inline constexpr size_t kMaxPresetFileBytes = 64u << 20;

std::vector<uint8_t> preset_file_bytes(const PresetFile& file);
// Checks the magic codes, the version, and that every size fits inside the bytes; on
// failure `error` says what is wrong (without the file's name).
bool preset_file_parse(const uint8_t* bytes, size_t size, PresetFile& file, std::string& error);
// The plug-in identifier as its four characters and in hex: 'kqzd' (0x6B717A64).
std::string preset_id_text(int32_t id);
