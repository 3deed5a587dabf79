// VST preset files through the tool: the byte layout of .fxp and .fxb in both forms,
// export → load → export giving the same bytes, render --preset reaching the plug-in, and
// files for another plug-in or broken ones refused with the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tool_fixture.h"

namespace {

// Most significant byte first. There is no bounds check, so a caller must know that b holds at + 4
// bytes; the casts keep the 24-bit shift in unsigned arithmetic.
uint32_t be32(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 | static_cast<uint32_t>(b[at + 2]) << 8 |
         b[at + 3];
}

// Copies the bits through memcpy, then overwrites four existing bytes, high byte first: 0.25f is
// 0x3E800000 and lands as 3E 80 00 00. The vector is not grown.
void put_be_float(std::vector<unsigned char>& b, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}

std::string four(const std::vector<unsigned char>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

class Presets : public HalvernTool {
 protected:
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
  // after a failed export the test goes on with whatever the read gives. A repeated name means the
  // same path is written again.
  std::vector<unsigned char> exported(const char* plugin, std::vector<std::string> args, const std::string& name) {
    std::vector<std::string> all = {"export", "--plugin", plugin, "-o", dir + "/" + name};
    all.insert(all.end(), args.begin(), args.end());
    ToolRun r = run_halvern(all);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_bytes(dir + "/" + name);
  }
};

TEST_F(Presets, LayoutsOfBothForms) {
  struct Case { const char* what; const char* plugin; std::vector<std::string> args; const char* magic; size_t size; };
  // Sizes add up from a 56-byte program header or a 156-byte bank header. The chunk form then has
  // a 4-byte length and a 4-byte chunk; the parameter form has two floats, and its bank holds
  // three whole programs: 156 + 3 × 64 = 348.
  const Case cases[] = {
      {"program, chunk form", TEST_INSTRUMENT, {"--program", "Beta"}, "FPCh", 56 + 4 + 4},
      {"program, parameter form", TEST_PARAMS, {"--program", "2"}, "FxCk", 56 + 2 * 4},
      {"bank, chunk form", TEST_INSTRUMENT, {"--bank"}, "FBCh", 156 + 4 + 4},
      {"bank, parameter form", TEST_PARAMS, {"--bank"}, "FxBk", 156 + 3 * (56 + 2 * 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = exported(c.plugin, c.args, "p");
    // Must stop the test here, because the reads below index the bytes unchecked.
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(four(b, 0), "CcnK");
    // The stored size leaves out the magic and the size field itself: a 64-byte program file says
    // 56.
    EXPECT_EQ(be32(b, 4), c.size - 8);
    EXPECT_EQ(four(b, 8), c.magic);
    // Wrapping one side in std::string compares the text of the paths, not their pointers.
    EXPECT_EQ(four(b, 16), c.plugin == std::string(TEST_PARAMS) ? "TIPr" : "TIns");
    EXPECT_EQ(be32(b, 20), 7u);  // the plug-in's version
    if (c.args[0] == "--bank") {
      EXPECT_EQ(be32(b, 12), 2u);  // version 2: the current program is stored
      // In a bank this offset counts programs; in a program file, below, it counts parameters.
      EXPECT_EQ(be32(b, 24), 3u);
      if (std::string(c.magic) == "FxBk") {
        EXPECT_EQ(four(b, 156 + 8), "FxCk");
        // Name of the second program: past the bank header, past one program of 56 + 8 bytes, then
        // 28 into the next, which is byte 248. It is read up to its zero byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[156 + 56 + 8 * 1 + 28])), "ALPHA");
      }
    } else {
      EXPECT_EQ(be32(b, 12), 1u);
      EXPECT_EQ(be32(b, 24), 2u);  // parameters
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), c.plugin == std::string(TEST_PARAMS) ? "Gamma" : "Beta");
    }
  }
}

// What the plug-in was given comes back unchanged: export, load the file, export again.
TEST_F(Presets, RoundTripsByteForByte) {
  for (const char* plugin : {TEST_INSTRUMENT, TEST_PARAMS}) {
    SCOPED_TRACE(plugin);
    std::vector<unsigned char> program = exported(plugin, {"--program", "2"}, "a.fxp");
    // The chunk form has its length at 56, so its data starts at 60, and the float fills the whole
    // 4-byte chunk.
    put_be_float(program, four(program, 8) == "FxCk" ? 56 : 60, 0.25f);  // a parameter, or the chunk
    write_bytes(dir + "/changed.fxp", program);
    EXPECT_TRUE(exported(plugin, {"--program", "2", "--preset", dir + "/changed.fxp"}, "b.fxp") == program);
    // This bank carries the edited program. The export after it names no program, so the selection
    // has to come back from the bank file too.
    std::vector<unsigned char> bank = exported(plugin, {"--bank", "--preset", dir + "/changed.fxp", "--program", "2"}, "a.fxb");
    EXPECT_TRUE(exported(plugin, {"--bank", "--preset", dir + "/a.fxb"}, "b.fxb") == bank);
  }
}

TEST_F(Presets, RenderPresetReachesThePlugin) {
  std::string song = file("held.mid", held_song(false));
  std::vector<unsigned char> p = exported(TEST_PARAMS, {"--program", "1"}, "p.fxp");
  put_be_float(p, 56, 0.5f);  // parameter 0 of program 1
  write_bytes(dir + "/p.fxp", p);
  // The mark is (program + 1) / 8 plus parameter 0 / 128: program 1 gives 0.25390625, and program
  // 0, current when none is named, gives 0.12890625.
  struct Case { const char* plugin; std::vector<std::string> args; float mark; };
  const Case cases[] = {
      {TEST_PARAMS, {"--program", "1", "--preset", dir + "/p.fxp"}, 2 / 8.0f + 0.5f / 128},
      {TEST_PARAMS, {"--preset", dir + "/p.fxp"}, 1 / 8.0f + 0.5f / 128},  // into the current program
  };
  for (const Case& c : cases) {
    Audio a = rendered(song, [&] {
      std::vector<std::string> v = c.args;
      v.insert(v.end(), {"--plugin", c.plugin});
      return v;
    }());
    ASSERT_GT(a.frames(), 0);
    // A preset whose 0.5 was lost would miss by about 0.0039, far outside this tolerance.
    EXPECT_NEAR(a.samples[1], c.mark + 0.001f, 1e-6f);
  }
}

TEST_F(Presets, AnotherPluginsFileOrABrokenOneIsRefused) {
  std::string song = file("held.mid", held_song(false));
  std::vector<unsigned char> other = exported(TEST_PARAMS, {"--program", "0"}, "other.fxp");
  std::vector<unsigned char> good = exported(TEST_INSTRUMENT, {"--bank"}, "good.fxb");
  std::vector<unsigned char> cut = good;
  // 100 bytes keep the magic and form readable but end inside the 156-byte bank header.
  cut.resize(100);
  std::vector<unsigned char> big_chunk = good;
  // High byte of the chunk length: 4 becomes 0x7F000004 in a 164-byte file.
  big_chunk[156] = 0x7F;
  std::vector<unsigned char> bad_magic = good;
  // Only the form is spoiled; the outer CcnK stays, so the message differs from that of a file
  // that is no preset at all.
  bad_magic[8] = 'X';
  struct Case { const char* what; std::vector<unsigned char> bytes; std::string message; };
  const Case cases[] = {
      {"another plug-in", other,
       "was saved for the plug-in 'TIPr' (0x54495072), but this plug-in is 'TIns' (0x54496E73)"},
      {"cut short", cut, "the bank header is cut short"},
      {"chunk larger than the file", big_chunk, "its chunk size says"},
      {"unknown form", bad_magic, "not a VST program file"},
      {"not a preset", {'R', 'I', 'F', 'F'}, "not a VST preset file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case is a program file under a .fxb name, and it must still be refused for its
    // plug-in id, not its extension.
    write_bytes(dir + "/in.fxb", c.bytes);
    ToolRun r = render(song, dir + "/out.wav", {"--preset", dir + "/in.fxb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("halvern: " + dir + "/in.fxb"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.wav"));
  }
}

}  // namespace
