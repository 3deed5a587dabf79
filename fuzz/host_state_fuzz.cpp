// libFuzzer target for the host state chunks: any bytes given to effSetChunk as one program
// or as the bank must be taken or refused without a fault, and whatever was taken must read
// back, name itself, show its parameters and render finite sound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"

namespace {

constexpr int32_t kParams = 42;
constexpr size_t kRecord = 312;

// Reads back everything a host shows of the current state.
void look(AEffect* e, bool preset) {
  void* data = nullptr;
  const VstIntPtr n = fuzz::dispatch(e, effGetChunk, preset ? 1 : 0, 0, &data);
  if (n > 0) {
    if (!data) __builtin_trap();
    // The chunk must be readable for all of its declared bytes: the copy's range is checked
    // by AddressSanitizer as one access.
    static std::vector<unsigned char> copy;
    copy.resize(static_cast<size_t>(n));
    std::memcpy(copy.data(), data, copy.size());
  }
  if (e->numParams != kParams) __builtin_trap();
  for (int32_t i = 0; i < kParams; ++i) {
    const float v = e->getParameter(e, i);
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) __builtin_trap();
    char text[256];
    std::memset(text, 0x55, sizeof text);
    fuzz::dispatch(e, effGetParamDisplay, i, 0, text);
    if (!std::memchr(text, 0, sizeof text)) __builtin_trap();
  }
  char name[256];
  std::memset(name, 0x55, sizeof name);
  fuzz::dispatch(e, effGetProgramName, 0, 0, name);
  if (!std::memchr(name, 0, sizeof name)) __builtin_trap();
  for (int32_t p = 0; p < e->numPrograms; p += 7) {
    std::memset(name, 0x55, sizeof name);
    fuzz::dispatch(e, effGetProgramNameIndexed, p, 0, name);
    if (!std::memchr(name, 0, sizeof name)) __builtin_trap();
  }
}

// Gives the bytes to the plug-in in a buffer of exactly their size, so that a read beyond
// the declared size is caught. Returns whether the plug-in took them.
bool set_chunk(AEffect* e, const uint8_t* data, size_t size, bool preset) {
  std::vector<uint8_t> copy(data, data + size);
  return fuzz::dispatch(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(size), size ? copy.data() : nullptr) != 0;
}

// The state a host can see (the bank chunk and the current program) after the last load.
struct State {
  std::vector<unsigned char> bank;
  VstIntPtr program = 0;
};

// Reads the state into s; returns whether it differs from what s held.
bool read_state(AEffect* e, State& s) {
  void* data = nullptr;
  const VstIntPtr n = fuzz::dispatch(e, effGetChunk, 0, 0, &data);
  const VstIntPtr program = fuzz::dispatch(e, effGetProgram);
  const auto* bytes = static_cast<const unsigned char*>(data);
  const size_t size = n > 0 && data ? static_cast<size_t>(n) : 0;
  if (program == s.program && size == s.bank.size() && (size == 0 || std::memcmp(bytes, s.bank.data(), size) == 0))
    return false;
  s.bank.assign(bytes, bytes + size);
  s.program = program;
  return true;
}

// Each load is looked at and played when it left a state other than the one before it.
// Refused bytes (most raw ones) must leave the state exactly as it was; a one-record bank
// loads the state its program load left, so its play would only repeat that one.
struct Loads {
  State last;
  void after(AEffect* e, bool taken, bool preset) {
    if (!read_state(e, last)) return;
    if (!taken) __builtin_trap();
    look(e, preset);
    fuzz::play(e);
  }
};

// A copy of the bytes with every record's header made acceptable, so that the bodies of
// hostile records always reach the engine.
std::vector<uint8_t> with_headers(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  for (size_t at = 0; at + kRecord <= out.size(); at += kRecord) {
    const int32_t version = 2, record = static_cast<int32_t>(kRecord), check = ~record;
    std::memcpy(&out[at], &version, 4);
    std::memcpy(&out[at + 4], "zin047", 6);
    std::memcpy(&out[at + 36], &record, 4);
    std::memcpy(&out[at + 40], &check, 4);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AEffect* e = fuzz::fresh();
  static Loads loads;
  read_state(e, loads.last);

  // One program, then the bank, exactly as given.
  loads.after(e, set_chunk(e, data, size, true), true);
  loads.after(e, set_chunk(e, data, size, false), false);

  // The same bodies behind acceptable headers: into the current program, then the bank,
  // and a program switch to a slot the bank chunk filled. Bytes whose headers were all
  // acceptable already were loaded just so above; only the switch is new for them.
  if (size >= kRecord) {
    const std::vector<uint8_t> stamped = with_headers(data, size);
    const bool loaded = std::memcmp(stamped.data(), data, size) == 0;
    bool taken = true;
    if (!loaded) {
      loads.after(e, set_chunk(e, stamped.data(), stamped.size(), true), true);
      taken = set_chunk(e, stamped.data(), stamped.size(), false);
    }
    const size_t records = stamped.size() / kRecord;
    const int32_t slot = static_cast<int32_t>((data[size - 1] % records) % static_cast<size_t>(e->numPrograms));
    fuzz::dispatch(e, effSetProgram, 0, slot);
    loads.after(e, taken, false);
  }
  return 0;
}
