// The rendered audio file: written under a temporary name and renamed only on success.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "audio_output.h"

namespace fs = std::filesystem;

namespace {

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("halvern-audio-output-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool folder_empty() const { return fs::is_empty(dir_); }
  fs::path dir_;
};

// Settings the file library refuses after the temporary file was created: the open fails
// with a message naming the target, leaves nothing behind and closes the temporary file's
// descriptor once only (a second close would fail with EBADF, or close another file).
TEST_F(AudioOutputTest, ARefusedOpenLeavesNothingAndClosesOnce) {
  struct Case { const char* what; int rate; int channels; };
  const Case cases[] = {{"no channels", 44100, 0}, {"no sample rate", 0, 2}};
  for (const Case& c : cases) {
    const std::string target = (dir_ / "song.wav").string();
    AudioOutput out;
    std::string error;
    errno = 0;
    EXPECT_FALSE(audio_output_open(out, target, AudioFormat::wav24, c.rate, c.channels, AudioLevels{}, error)) << c.what;
    EXPECT_NE(errno, EBADF) << c.what;
    EXPECT_NE(error.find(target), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(folder_empty()) << c.what;
  }
}

}  // namespace
