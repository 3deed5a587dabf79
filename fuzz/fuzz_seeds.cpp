// Writes the seed corpora of the plug-in fuzz targets from the plug-in itself, so the seeds
// always carry the current record layout: fuzz_seeds <host_state dir> <patch_file dir>
// <event_list dir>.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_host.h"

namespace {

void write(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

std::vector<uint8_t> chunk(AEffect* e, bool preset) {
  void* data = nullptr;
  const VstIntPtr n = fuzz::dispatch(e, effGetChunk, preset ? 1 : 0, 0, &data);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + n);
}

// Event-list input records, in the layout event_list_fuzz.cpp reads.
struct Script {
  std::vector<uint8_t> bytes;
  void s16(int v) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  void events(std::initializer_list<std::array<int, 5>> list) {  // type, delta, status, d1, d2
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(list.size()));
    for (const auto& ev : list) {
      bytes.push_back(static_cast<uint8_t>(ev[0]));
      s16(ev[1]);
      for (int k = 2; k < 5; ++k) bytes.push_back(static_cast<uint8_t>(ev[k]));
    }
  }
  void block(int frames) {
    bytes.push_back(3);
    s16(frames);
  }
  void block_size(int frames) {
    bytes.push_back(5);
    bytes.push_back(4);
    s16(frames);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds <host_state dir> <patch_file dir> <event_list dir>\n");
    return 2;
  }
  const std::string host_dir = argv[1], file_dir = argv[2], event_dir = argv[3];
  AEffect* e = fuzz::fresh();

  // The bank, and every third program as one record (the start patch first).
  write(host_dir + "/bank", chunk(e, false).data(), chunk(e, false).size());
  for (int32_t p = 0; p < e->numPrograms; p += 3) {
    fuzz::dispatch(e, effSetProgram, 0, p);
    const std::vector<uint8_t> one = chunk(e, true);
    write(host_dir + "/program_" + std::to_string(p), one.data(), one.size());
    write(file_dir + "/program_" + std::to_string(p) + ".bin", one.data(), one.size());
    if (p == 0) {
      // A patch file of the older version, which only files may carry.
      std::vector<uint8_t> old = one;
      old[0] = 1;
      write(file_dir + "/version_1.bin", old.data(), old.size());
    }
  }

  Script chord;
  chord.events({{1, 0, 0x90, 60, 100}, {1, 5, 0x90, 64, 90}, {1, 9, 0x90, 67, 80}});
  chord.block(128);
  chord.events({{1, 0, 0xE0, 0, 0x60}, {1, 3, 0xB0, 1, 127}, {1, 40, 0x80, 60, 0}});
  chord.block(64);
  chord.block(0);
  chord.block(-5);
  write(event_dir + "/chord", chord.bytes.data(), chord.bytes.size());

  Script mixed;  // null entries and non-MIDI events between notes, and a block size change
  mixed.block_size(32);
  mixed.events({{0, 0, 0, 0, 0}, {5, 2, 0x90, 1, 2}, {1, 10, 0x91, 72, 127}, {6, 4, 0x90, 3, 4}});
  mixed.block(100);
  mixed.block_size(1);
  mixed.events({{1, 200, 0x81, 72, 0}, {1, -3, 0xB1, 123, 0}});
  mixed.block(50);
  write(event_dir + "/mixed", mixed.bytes.data(), mixed.bytes.size());

  Script late;  // deltas beyond the block, out of order
  late.events({{1, 5000, 0x90, 50, 50}, {1, 10, 0x90, 51, 50}, {1, 0, 0xC0, 3, 0}});
  late.block(16);
  late.block(4096);
  write(event_dir + "/late", late.bytes.data(), late.bytes.size());
  return 0;
}
