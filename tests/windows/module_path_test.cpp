// The module path seam on Windows: the folder beside the module is where "log.txt",
// "debug.txt" and "out.txt" live, so the path must be the real, whole file name with the
// platform's separators. Linked statically, the seam's code lies in this test program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/module_path.h"

namespace {

constexpr size_t kPathCap = 260;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(WindowsModulePath, NamesThisProgramWithDriveAndBackslashes) {
  char path[kPathCap];
  module_path_fetch(path, sizeof path);
  std::string p = path;
  ASSERT_GT(p.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(p[0])));
  EXPECT_EQ(p.substr(1, 2), ":\\");
  std::string name = lower(p.substr(p.rfind(kPathSeparator) + 1));
  EXPECT_EQ(name, "windows_tests.exe");
  EXPECT_EQ(p.find('/'), std::string::npos);
}

TEST(WindowsModulePath, TooSmallBufferGivesEmptyTextNotACutPath) {
  char full[kPathCap];
  module_path_fetch(full, sizeof full);
  size_t n = std::strlen(full);
  ASSERT_GT(n, 4u);
  for (size_t cap : {n, n - 1, size_t{4}, size_t{1}}) {
    char small[kPathCap];
    std::memset(small, 'x', sizeof small);
    module_path_fetch(small, cap);
    EXPECT_EQ(small[0], 0) << "capacity " << cap;
  }
  char whole[kPathCap];
  module_path_fetch(whole, n + 1);
  EXPECT_STREQ(whole, full);
}

}  // namespace
