// `halvern info` as a user runs it, and the module's entry point with a host that answers
// no version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vst2/vst2.h"
#include "platform/module_loader.h"

namespace {

namespace fs = std::filesystem;

// status is the raw result of std::system, whose encoding depends on the platform, so the tests
// compare it with 0 only.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the tool through the shell with both output streams sent to files. args goes in unquoted so
// that it splits into words; a path with spaces in it must bring its own quotes.
ToolRun run_tool(const std::string& args) {
  // One pair of files per test, so that tests running side by side keep apart.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path dir = fs::temp_directory_path();
  const fs::path out = dir / ("halvern_info_" + test + ".out");
  const fs::path err = dir / ("halvern_info_" + test + ".err");
  const std::string command =
      std::string("\"") + HALVERN_TOOL + "\" " + args + " >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
  // Braced initialisers are evaluated left to right, so the command has finished before either
  // file is read.
  ToolRun r{std::system(command.c_str()), slurp(out), slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

TEST(HalvernInfo, FindsTheModuleBesideItAndPrintsItsRecord) {
  ToolRun r = run_tool("info");
  ASSERT_EQ(r.status, 0) << r.err;
  // The closing newline makes each value match in full: "version:         1\n" would not accept
  // 10.
  const char* expected[] = {
      "effect name:     zin047(Halvern)\n", "vendor:          Quillonia\n", "product:         Halvern\n",
      "vendor version:  203\n",           "unique id:       kqzd (0x6B717A64)\n", "version:         1\n",
      "programs:        33\n",            "parameters:      42\n",
      "flags:           0x131 (HasEditor CanReplacing ProgramChunks IsSynth)\n", "\n   0  [*keep]\n",
  };
  for (const char* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Indices start at 0, so 32 is the last of 33 programs and 41 the last of 42 parameters.
  EXPECT_NE(r.out.find("\n  32  "), std::string::npos);
  EXPECT_NE(r.out.find("\n  41  "), std::string::npos);
  EXPECT_NE(r.out.find("Level     [%]"), std::string::npos);
}

TEST(HalvernInfo, NamesAFileThatIsNoModule) {
  ToolRun r = run_tool("info --plugin /nonexistent/Halvern.so");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("/nonexistent/Halvern.so is not a loadable module"), std::string::npos) << r.err;
  // The error text belongs on stderr alone.
  EXPECT_TRUE(r.out.empty());
}

// Answers 0 to every request, audioMasterVersion included.
VstIntPtr versionless_host(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

TEST(ModuleEntry, HostWithoutVersionGetsNoPlugin) {
  char error[256] = {};
  LoadedModule m = module_load(HALVERN_MODULE_PATH, error, sizeof error);
  ASSERT_NE(m.handle, nullptr) << error;
  // The module exports its entry under both names, and each must refuse on its own.
  for (const char* name : {"VSTPluginMain", "main"}) {
    auto entry = reinterpret_cast<VstPluginMainProc>(module_symbol(m, name));
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry(versionless_host), nullptr) << name;
    // A null callback must be noticed before the entry tries to ask it for a version.
    EXPECT_EQ(entry(nullptr), nullptr) << name;
  }
  // Entry pointers taken from the module are dead after this, so it comes last.
  module_unload(m);
}

}  // namespace
