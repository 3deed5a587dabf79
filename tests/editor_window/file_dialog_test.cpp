// The Linux file dialogs through stand-in dialog programs on PATH: the chosen path is read
// from the program's output without a shell, and nothing is chosen when the program is
// missing, cancelled, or names a path longer than the buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/x11/file_dialog.h"

namespace {

class FileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/halvern-dialog.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const char* old = std::getenv("PATH");
    saved_path = old != nullptr ? old : "";
    setenv("PATH", dir.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // A dialog program that prints its arguments to a file and answers with a fixed text.
  void dialog(const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir << "/args'\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  std::string args() {
    std::ifstream in(dir + "/args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir, saved_path;
};

TEST_F(FileDialog, NoDialogProgramChoosesNothing) {
  char path[64] = "untouched";
  EXPECT_FALSE(dialog_choose_path(true, "/music/", path, sizeof path));
}

TEST_F(FileDialog, ZenityAnswerIsThePathAndSavesGetTheExtension) {
  dialog("zenity", "echo '/music/my patch'");
  char path[64];
  ASSERT_TRUE(dialog_choose_path(true, "/music/", path, sizeof path));
  EXPECT_STREQ(path, "/music/my patch.bin");
  EXPECT_EQ(args(),
            "--file-selection\n--title=Save Patch file\n--save\n--confirm-overwrite\n"
            "--file-filter=Patch file(*.bin) | *.bin\n--filename=/music/\n");
  ASSERT_TRUE(dialog_choose_path(false, "/music/", path, sizeof path));
  EXPECT_STREQ(path, "/music/my patch");  // a load takes the file as named
}

TEST_F(FileDialog, ShellTextInTheAnswerIsOnlyText) {
  dialog("zenity", "echo '/tmp/$(touch " + dir + "/ran);x.bin'");
  char path[128];
  ASSERT_TRUE(dialog_choose_path(false, "", path, sizeof path));
  EXPECT_EQ(std::string(path), "/tmp/$(touch " + dir + "/ran);x.bin");
  EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0);
}

TEST_F(FileDialog, CancelledOrOverlongOrSeveralLinesChoosesNothing) {
  char path[32];
  dialog("zenity", "exit 1");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
  dialog("zenity", "echo /a/b.bin; exit 5");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
  dialog("zenity", "true");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
  // 31 characters fit the 32-byte buffer; 32 would be cut into another file's name.
  dialog("zenity", "echo /abcdefghijklmnopqrstuvwxyz.bin");
  EXPECT_TRUE(dialog_choose_path(false, "", path, sizeof path));
  dialog("zenity", "echo /abcdefghijklmnopqrstuvwxyz0.bin");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
  dialog("zenity", "i=0; while [ $i -lt 2000 ]; do printf %050d 0; i=$((i+1)); done");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
  dialog("zenity", "printf '/a.bin\\n/b.bin\\n'");
  EXPECT_FALSE(dialog_choose_path(false, "", path, sizeof path));
}

TEST_F(FileDialog, KdialogServesWhenZenityIsMissing) {
  dialog("kdialog", "echo /home/u/lead.bin");
  char path[64];
  ASSERT_TRUE(dialog_choose_path(false, "/home/u/", path, sizeof path));
  EXPECT_STREQ(path, "/home/u/lead.bin");
  EXPECT_EQ(args(), "--title\nLoad Patch file\n--getopenfilename\n/home/u/\n*.bin|Patch file(*.bin)\n");
}

}  // namespace
