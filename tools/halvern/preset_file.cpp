/*
 * Converts between PresetFile and the bytes of program and bank files, without touching a plug-in.
 * Writing appends to one vector and fills in a record's size once its body is complete. Reading
 * moves a cursor over the caller's bytes: preset_file_parse chooses bank or program by the code at
 * byte 8, and sizes are tested against the room left before the data is read. A parameter-form
 * bank contains whole program records, so read_bank and read_program share one cursor and one
 * PresetFile, which may be partly filled after a failure.
 */
#include "preset_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Seven 32-bit fields and the 28-byte name: 7 × 4 + 28 = 56.
constexpr size_t kProgramHeader = 56;
// Eight 32-bit fields and 124 bytes that are written as zeros: 32 + 124 = 156.
constexpr size_t kBankHeader = 156;
constexpr size_t kNameField = 28;

// Packs four characters with the first in the highest byte, so "CcnK" becomes 0x43636E4B. The
// casts to uint8_t keep a negative char from spreading its sign bits.
uint32_t code(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

struct Writer {
  std::vector<uint8_t>& out;
  void u32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void name(const std::string& s) {
    // Stores at most 27 bytes and pads to 28 with zeros, so at least one terminator is written.
    size_t n = std::min(s.size(), kNameField - 1);
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), kNameField - n, 0);
  }
  void zeros(size_t n) { out.insert(out.end(), n, 0); }
  // byteSize: what follows the first 8 bytes of the record that starts at `start`.
  void close_record(size_t start) {
    // A program with 3 parameters takes 56 + 12 = 68 bytes, so 60 is stored.
    uint32_t size = static_cast<uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i) out[start + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  }
};

struct Reader {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  // Subtracting avoids the overflow that at + n could give for a huge n; it relies on `at` not
  // passing `size`. The read methods below check nothing themselves, so a size test must come
  // before them.
  bool has(size_t n) const { return n <= size - at; }
  uint32_t u32() {
    uint32_t v = static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
                 static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
    at += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  std::string name() {
    const char* s = reinterpret_cast<const char*>(p + at);
    // A file may fill all 28 bytes without a terminator, so the length is capped.
    std::string n(s, strnlen(s, kNameField));
    at += kNameField;
    return n;
  }
};

// With `params` null the chunk form is written from f.data. Otherwise the given list is used, not
// f.params, so that a bank can pass each member's own.
void write_program(Writer& w, const PresetFile& f, const std::string& name, const std::vector<float>* params) {
  size_t start = w.out.size();
  w.u32(code("CcnK"));
  w.u32(0);
  w.u32(params ? code("FxCk") : code("FPCh"));
  w.i32(1);
  w.i32(f.fx_id);
  w.i32(f.fx_version);
  w.i32(params ? static_cast<int32_t>(params->size()) : f.num_params);
  w.name(name);
  if (params) {
    for (float v : *params) w.f32(v);
  } else {
    w.i32(static_cast<int32_t>(f.data.size()));
    w.out.insert(w.out.end(), f.data.begin(), f.data.end());
  }
  w.close_record(start);
}

// One program record: the header checked, the body read. `params` null: chunk form allowed.
bool read_program(Reader& r, PresetFile& f, PresetProgram& program, bool bank_member, std::string& error) {
  const size_t start = r.at;
  if (!r.has(kProgramHeader)) {
    error = "the program record is cut short";
    return false;
  }
  if (r.u32() != code("CcnK")) {
    error = "not a VST preset file (no 'CcnK' at the start of a record)";
    return false;
  }
  uint32_t byte_size = r.u32();
  // The size leaves out the first 8 bytes, hence 56 − 8 = 48 as the least value. Inside a bank,
  // r.size is the end of the bank record, so a member cannot reach past it.
  if (byte_size < kProgramHeader - 8 || byte_size > r.size - start - 8) {
    error = "its size field says " + std::to_string(byte_size) + " bytes, more than the file holds";
    return false;
  }
  uint32_t magic = r.u32();
  bool chunk = magic == code("FPCh");
  if (!chunk && magic != code("FxCk")) {
    error = bank_member ? "a program of the bank is no 'FxCk' record" : "not a VST program file (neither 'FxCk' nor 'FPCh')";
    return false;
  }
  if (chunk && bank_member) {
    error = "a program of the bank is no 'FxCk' record";
    return false;
  }
  r.i32();  // version
  int32_t id = r.i32(), version = r.i32(), count = r.i32();
  if (bank_member && (id != f.fx_id)) {
    error = "a program of the bank was saved for another plug-in";
    return false;
  }
  f.fx_id = id;
  f.fx_version = version;
  f.num_params = count;
  program.name = r.name();
  f.chunk = chunk;
  const size_t end = start + 8 + byte_size;
  if (chunk) {
    if (!r.has(4) || r.at + 4 > end) {
      error = "the chunk size is missing";
      return false;
    }
    uint32_t n = r.u32();
    if (n > end - r.at) {
      error = "its chunk size says " + std::to_string(n) + " bytes, more than the file holds";
      return false;
    }
    f.data.assign(r.p + r.at, r.p + r.at + n);
    r.at = end;
    return true;
  }
  // Dividing the room instead of multiplying the count avoids overflow: with 12 bytes left, 3
  // parameters pass and 4 are refused. The test must come before resize allocates.
  if (count < 0 || static_cast<size_t>(count) > (end - r.at) / 4) {
    error = "it says " + std::to_string(count) + " parameters, more than the file holds";
    return false;
  }
  program.params.resize(static_cast<size_t>(count));
  for (float& v : program.params) v = r.f32();
  // Moves to the record's stated end, so spare bytes after the parameters are passed over and the
  // next member starts in the right place.
  r.at = end;
  return true;
}

bool read_bank(Reader& r, PresetFile& f, std::string& error) {
  if (!r.has(kBankHeader)) {
    error = "the bank header is cut short";
    return false;
  }
  r.u32();
  uint32_t byte_size = r.u32();
  if (byte_size < kBankHeader - 8 || byte_size > r.size - 8) {
    error = "its size field says " + std::to_string(byte_size) + " bytes, more than the file holds";
    return false;
  }
  // From here on the reader ends with the bank record, so bytes after it in the file are ignored.
  r.size = 8 + static_cast<size_t>(byte_size);
  uint32_t magic = r.u32();
  f.chunk = magic == code("FBCh");
  int32_t version = r.i32();
  f.fx_id = r.i32();
  f.fx_version = r.i32();
  f.num_programs = r.i32();
  int32_t current = r.i32();
  // Below version 2 the field is read but not used, and −1 marks it as absent.
  f.current_program = version >= 2 ? current : -1;
  r.at = kBankHeader;
  // Allows at most 65536 programs, which bounds the resize below before any member has been read.
  if (f.num_programs < 0 || f.num_programs > 1 << 16) {
    error = "it says " + std::to_string(f.num_programs) + " programs";
    return false;
  }
  if (f.chunk) {
    if (!r.has(4)) {
      error = "the chunk size is missing";
      return false;
    }
    uint32_t n = r.u32();
    if (n > r.size - r.at) {
      error = "its chunk size says " + std::to_string(n) + " bytes, more than the file holds";
      return false;
    }
    f.data.assign(r.p + r.at, r.p + r.at + n);
    return true;
  }
  // Kept here because read_program overwrites both in f with each member's values.
  const int32_t id = f.fx_id, fx_version = f.fx_version;
  f.programs.resize(static_cast<size_t>(f.num_programs));
  for (PresetProgram& p : f.programs)
    if (!read_program(r, f, p, true, error)) return false;
  f.chunk = false;
  f.fx_id = id;
  f.fx_version = fx_version;
  return true;
}

}  // namespace

std::vector<uint8_t> preset_file_bytes(const PresetFile& f) {
  std::vector<uint8_t> out;
  Writer w{out};
  if (!f.bank) {
    write_program(w, f, f.name, f.chunk ? nullptr : &f.params);
    return out;
  }
  w.u32(code("CcnK"));
  w.u32(0);
  w.u32(f.chunk ? code("FBCh") : code("FxBk"));
  // The version follows from whether a current program is known: −1 gives version 1 and a zero
  // field, which read_bank turns back into −1.
  w.i32(f.current_program >= 0 ? 2 : 1);
  w.i32(f.fx_id);
  w.i32(f.fx_version);
  w.i32(f.chunk ? f.num_programs : static_cast<int32_t>(f.programs.size()));
  w.i32(f.current_program >= 0 ? f.current_program : 0);
  w.zeros(kBankHeader - 32);
  if (f.chunk) {
    w.i32(static_cast<int32_t>(f.data.size()));
    out.insert(out.end(), f.data.begin(), f.data.end());
  } else {
    for (const PresetProgram& p : f.programs) {
      PresetFile member = f;
      member.bank = false;
      write_program(w, member, p.name, &p.params);
    }
  }
  // The bank starts at byte 0 and its size covers the member records too, so this has to come
  // last.
  w.close_record(0);
  return out;
}

bool preset_file_parse(const uint8_t* bytes, size_t size, PresetFile& f, std::string& error) {
  f = PresetFile{};
  Reader r{bytes, size};
  // Twelve bytes are the least that lets peek read bytes 8 to 11; r itself stays at the start for
  // the record readers.
  if (size < 12 || std::memcmp(bytes, "CcnK", 4) != 0) {
    error = "not a VST preset file (it does not start with 'CcnK')";
    return false;
  }
  Reader peek{bytes, size, 8};
  uint32_t magic = peek.u32();
  if (magic == code("FxBk") || magic == code("FBCh")) {
    f.bank = true;
    return read_bank(r, f, error);
  }
  PresetProgram program;
  if (!read_program(r, f, program, false, error)) return false;
  f.name = program.name;
  f.params = std::move(program.params);
  return true;
}

std::string preset_id_text(int32_t id) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int c = (static_cast<uint32_t>(id) >> shift) & 0xFF;
    s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(id));
  return s + "' (0x" + hex + ")";
}
