// One program of the synthesizer: every sound setting in one fixed 312-byte record.
//
// The same bytes are the in-memory record, the patch file (*.bin) and the host state chunk,
// so this layout is a storage format: little-endian, no padding beyond the bytes named
// below, every offset checked at compile time. Readers copy outside bytes into a Patch
// before looking at them (never cast a host pointer), and check the header with
// patch_header_ok before taking them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the patch format is little-endian");

// Wave-form description consumed by the wave-form builder.
struct Form {
  int8_t type;      // 1 "Sin", 2 "Rect", 3 "Rect2", 4 "Sin-N", 5 "Sin-X"
  int8_t num;       // segments per table, read as signed
  uint8_t pad[2];
  float vol;        // gain of each segment
  float prm[7];     // Param.1 ... Param.7
};

// One envelope: levels at the ends of the A, H, D, S and R stages and their durations.
struct EnvShape {
  int8_t lx[7];     // lx[0], lx[1] are replaced at note start; lx[2..6] are A H D S R levels
  uint8_t pad;
  int32_t tx[5];    // A H D S R times in milliseconds
};

struct Patch {
  int32_t version;     // 2 from this synth; patch files may also carry 1
  char tag[32];        // "zin047(Halvern)"; the first 6 characters identify the product
  int32_t size;        // 312
  int32_t size_check;  // ~size
  char name[24];       // not always terminated when it comes from outside
  uint8_t gain;        // percent, 100 = unity
  int8_t anti;         // end fade of every wave table, percent
  int8_t sub_mix;
  uint8_t pad0;
  float sub_tune;
  uint8_t reso;
  int8_t mod_amp;
  int8_t mod_time;
  uint8_t pad1;
  float mod_x;
  float mod_y;
  float flt_hp;
  float flt_lp;
  float chr_freq;
  float chr_depth;
  float echo_level;
  float echo_time;
  int8_t env_key;
  int8_t env_vel;
  int8_t lfo_form;
  uint8_t pad2;
  float lfo_freq;
  int8_t lfo_amp;
  int8_t lfo_mod;
  int8_t lfo_pch;
  int8_t lfo_lpf;
  Form form;
  EnvShape env[3];     // 0 amplitude, 1 pitch, 2 modulation / filter
  int8_t oversampling; // 1 "x1", 2 "x2", 3 "SCC"; anything else behaves as 1
  uint8_t reserved[67];
};

static_assert(sizeof(Form) == 36 && offsetof(Form, vol) == 4 && offsetof(Form, prm) == 8);
static_assert(sizeof(EnvShape) == 28 && offsetof(EnvShape, tx) == 8);
static_assert(sizeof(Patch) == 312);
static_assert(offsetof(Patch, tag) == 4 && offsetof(Patch, size) == 36 && offsetof(Patch, size_check) == 40);
static_assert(offsetof(Patch, name) == 44 && offsetof(Patch, gain) == 68 && offsetof(Patch, anti) == 69);
static_assert(offsetof(Patch, sub_mix) == 70 && offsetof(Patch, sub_tune) == 72 && offsetof(Patch, reso) == 76);
static_assert(offsetof(Patch, mod_amp) == 77 && offsetof(Patch, mod_time) == 78 && offsetof(Patch, mod_x) == 80);
static_assert(offsetof(Patch, mod_y) == 84 && offsetof(Patch, flt_hp) == 88 && offsetof(Patch, flt_lp) == 92);
static_assert(offsetof(Patch, chr_freq) == 96 && offsetof(Patch, chr_depth) == 100);
static_assert(offsetof(Patch, echo_level) == 104 && offsetof(Patch, echo_time) == 108);
static_assert(offsetof(Patch, env_key) == 112 && offsetof(Patch, env_vel) == 113 && offsetof(Patch, lfo_form) == 114);
static_assert(offsetof(Patch, lfo_freq) == 116 && offsetof(Patch, lfo_amp) == 120 && offsetof(Patch, lfo_mod) == 121);
static_assert(offsetof(Patch, lfo_pch) == 122 && offsetof(Patch, lfo_lpf) == 123 && offsetof(Patch, form) == 124);
static_assert(offsetof(Patch, env) == 160 && offsetof(Patch, oversampling) == 244 && offsetof(Patch, reserved) == 245);

inline constexpr int32_t kPatchSize = 312;
inline constexpr int32_t kPatchVersion = 2;
inline constexpr int kBankSlots = 33;
inline constexpr int32_t kBankSize = kPatchSize * kBankSlots;  // 10296
inline constexpr char kEffectName[] = "zin047(Halvern)";
inline constexpr int kTagCompareLen = 6;   // "zin047"
inline constexpr int kNameLen = 24;        // bytes of `name`, terminator included

// Where a record arrives from: host state accepts only version 2, patch files 1 and 2.
enum class PatchSource { host_state, patch_file };

// The header rule shared by every reader of outside bytes: size 312, size_check its
// complement, a version the source accepts, and the product tag.
bool patch_header_ok(const Patch& p, PatchSource source);

// Gives a record the header every record made by this synth carries.
void patch_stamp_header(Patch& p);

// Length of `name` without reading past its 24 bytes (it may arrive unterminated).
size_t patch_name_length(const Patch& p);

// Copies `name` into out (capacity > 0) as a terminated text of at most 23 characters.
void patch_name_copy(const Patch& p, char* out, size_t capacity);
