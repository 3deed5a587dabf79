// The README's commands work as written on a fresh clone: every indented command line that
// starts with build/release/ runs, in order, in a fresh folder holding a copy of the
// examples and nothing else (no out/ folder), with the programs of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Words of a command line as a shell splits them here: spaces, and double quotes around a word.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

TEST(Readme, ItsCommandsWorkAsWritten) {
  std::ifstream readme(README_PATH);
  ASSERT_TRUE(readme) << README_PATH;
  const std::string prefix = "    build/release/";
  std::vector<std::vector<std::string>> commands;
  for (std::string line; std::getline(readme, line);)
    if (line.rfind(prefix, 0) == 0) commands.push_back(split_words(line.substr(4)));
  ASSERT_GE(commands.size(), 5u);
  const std::string dir = make_temp_folder();
  fs::copy(EXAMPLES_DIR, dir + "/examples", fs::copy_options::recursive);
  for (std::vector<std::string> argv : commands) {
    std::string shown;
    for (const std::string& w : argv) shown += w + " ";
    SCOPED_TRACE(shown);
    argv[0] = std::string(BUILD_DIR) + "/" + argv[0].substr(std::string("build/release/").size());
    ToolRun r = run_program(argv, with_cwd(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_regular_file(dir + "/out/halvern-demo.wav"));
  remove_folder(dir);
}

}  // namespace
