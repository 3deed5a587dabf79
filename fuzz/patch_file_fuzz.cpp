// libFuzzer target for patch files: any file must be loaded or refused without a fault by
// both readers (the reader itself and the editor's Load command, reached through the file
// dialog's seam), and a loaded patch must render finite sound, show its parameters and be
// kept into the bank.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/zin_vst.h"
#include "synth/plugin_core.h"
#include "fuzz_host.h"
#include "synth/command.h"
#include "patch/patch.h"
#include "patch/patch_file.h"

namespace {

// The file the dialog chooses: an anonymous memory file seen through its descriptor's path,
// so no file is ever left behind, however the fuzzing process ends.
struct MemoryFile {
  int fd = -1;
  std::string path;
};

const MemoryFile& memory_file() {
  static const MemoryFile file = [] {
    MemoryFile f;
    f.fd = memfd_create("halvern_patch_fuzz", 0);
    if (f.fd < 0) __builtin_trap();
    f.path = "/proc/self/fd/" + std::to_string(f.fd);
    return f;
  }();
  return file;
}

const std::string& file_path() { return memory_file().path; }

// The "dialog" always chooses the fuzzing file.
bool choose_file(void*, const char*, bool save, char* path, size_t capacity) {
  if (save) return false;
  const std::string& p = file_path();
  if (p.size() + 1 > capacity) return false;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return true;
}

void write_file(const uint8_t* data, size_t size) {
  const int fd = memory_file().fd;
  if (ftruncate(fd, 0) != 0) __builtin_trap();
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AEffect* e = fuzz::fresh();
  auto* plugin = static_cast<zinVst*>(static_cast<AudioEffect*>(e->object));
  synth_editor_model(plugin->synth)->choose_path = choose_file;
  write_file(data, size);

  // The reader: taken exactly when the file is one record with a patch file's header, and
  // then byte for byte; a refused file leaves the record alone.
  Patch out;
  std::memset(&out, 0xA5, sizeof out);
  Patch before = out;
  const bool read = patch_file_read(file_path().c_str(), out);
  bool expected = false;
  if (size == sizeof(Patch)) {
    Patch given;
    std::memcpy(&given, data, sizeof given);
    expected = patch_header_ok(given, PatchSource::patch_file);
  }
  if (read != expected) __builtin_trap();
  if (read ? std::memcmp(&out, data, sizeof out) != 0 : std::memcmp(&out, &before, sizeof out) != 0) __builtin_trap();

  // The editor's Load into the current program, then Keep into slot 0 of the bank.
  synth_editor_command(plugin->synth, CMD_LOAD, MSG_LBUTTONDOWN);
  synth_editor_command(plugin->synth, CMD_LOAD, MSG_LBUTTONUP);
  void* chunk = nullptr;
  const VstIntPtr n = fuzz::dispatch(e, effGetChunk, 1, 0, &chunk);
  if (n != static_cast<VstIntPtr>(sizeof(Patch)) || !chunk) __builtin_trap();
  if (read && std::memcmp(chunk, data, sizeof(Patch)) != 0) __builtin_trap();
  for (int32_t i = 0; i < e->numParams; ++i) {
    const float v = e->getParameter(e, i);
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) __builtin_trap();
    char text[256] = {};
    fuzz::dispatch(e, effGetParamDisplay, i, 0, text);
  }
  fuzz::play(e);
  synth_editor_command(plugin->synth, CMD_KEEP, MSG_LBUTTONUP);
  fuzz::play(e);
  synth_editor_model(plugin->synth)->choose_path = nullptr;
  return 0;
}
