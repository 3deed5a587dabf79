// The file the bit dump writes: "HVBITS1\n", then sections of
//   uint32 name length, name, uint32 kind (0 float, 1 int32, 2 text), uint32 count, count
//   32-bit values (a text: its bytes, zero-padded to whole values)
// in the little-endian order both x86-64 builds share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class BitDumpWriter {
 public:
  bool open(const char* path);
  void floats(const std::string& name, const float* v, int32_t count);
  void ints(const std::string& name, const int32_t* v, int32_t count);
  void text(const std::string& name, const std::string& t);
  // False when any write failed.
  bool close();

 private:
  void section(const std::string& name, uint32_t kind, const void* v, int32_t count);
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};

// Prints every section of a and b that differs (first index, both values, how many values
// differ, the largest difference) and a summary line. Returns 0 when the files are equal.
int bit_dump_compare(const char* a, const char* b);
