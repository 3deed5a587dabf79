// The .fxp/.fxb reader and writer on their own: each form written and read back to the
// same record and bytes, and every cut and every damaged byte of a file read safely
// (under ASan this is the proof that no size in a file can lead the reader astray).
#include <gtest/gtest.h>

#include "preset_file.h"

namespace {

std::vector<PresetFile> samples() {
  PresetFile program_chunk;
  program_chunk.chunk = true;
  program_chunk.fx_id = 0x6B717A64;
  program_chunk.fx_version = 1;
  program_chunk.num_params = 42;
  program_chunk.name = "Strings 1";
  program_chunk.data = {1, 2, 3, 4, 5};
  PresetFile program_params = program_chunk;
  program_params.chunk = false;
  program_params.data.clear();
  program_params.params = {0.0f, 0.5f, 1.0f};
  program_params.num_params = 3;
  PresetFile bank_chunk = program_chunk;
  bank_chunk.bank = true;
  bank_chunk.num_programs = 33;
  bank_chunk.current_program = 5;
  bank_chunk.name.clear();
  PresetFile bank_params = program_params;
  bank_params.bank = true;
  bank_params.params.clear();
  bank_params.name.clear();
  bank_params.programs = {{"One", {0.25f, 0.75f}}, {"Two", {1.0f, 0.0f}}};
  bank_params.num_programs = 2;
  bank_params.num_params = 2;
  bank_params.current_program = 1;
  return {program_chunk, program_params, bank_chunk, bank_params};
}

TEST(PresetFile, EachFormReadsBackAsWritten) {
  for (const PresetFile& f : samples()) {
    std::vector<uint8_t> bytes = preset_file_bytes(f);
    PresetFile back;
    std::string error;
    ASSERT_TRUE(preset_file_parse(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.bank, f.bank);
    EXPECT_EQ(back.chunk, f.chunk);
    EXPECT_EQ(back.fx_id, f.fx_id);
    EXPECT_EQ(back.data, f.data);
    EXPECT_EQ(back.params, f.params);
    EXPECT_EQ(back.programs.size(), f.programs.size());
    EXPECT_EQ(preset_file_bytes(back), bytes);
  }
}

TEST(PresetFile, CutOrDamagedFilesAreReadSafely) {
  for (const PresetFile& f : samples()) {
    const std::vector<uint8_t> bytes = preset_file_bytes(f);
    PresetFile out;
    std::string error;
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(preset_file_parse(cut.data(), cut.size(), out, error)) << "cut to " << n << " bytes";
    }
    for (size_t at = 0; at < bytes.size(); ++at)
      for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> bad = bytes;
        bad[at] = v;
        preset_file_parse(bad.data(), bad.size(), out, error);
      }
  }
}

TEST(PresetFile, IdsReadAsTheirFourCharacters) {
  EXPECT_EQ(preset_id_text(0x6B717A64), "'kqzd' (0x6B717A64)");
  EXPECT_EQ(preset_id_text(0x01020304), "'\?\?\?\?' (0x01020304)");
}

}  // namespace
