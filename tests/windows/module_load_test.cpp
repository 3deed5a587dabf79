// Halvern.dll as a Windows host meets it: found by both entry names, loaded and unloaded
// again and again in one process (the static runtime lives inside the module), several
// instances side by side, and loaded from a folder whose name has spaces, as under
// "C:\Program Files".
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/hosted_plugin.h"
#include "platform/module_loader.h"

namespace {

constexpr int32_t kBlock = 256;
constexpr int kBlocks = 6;

// A note that starts inside the first block and ends inside the fourth.
const HostMidi kNoteOn[] = {{17, {0x90, 60, 100}}, {17, {0x90, 67, 90}}};
const HostMidi kNoteOff[] = {{100, {0x80, 60, 0}}, {120, {0x80, 67, 0}}};

// Silent inputs: an instrument ignores them, but a host always passes some.
std::vector<float> g_silence(kBlock, 0.0f);
float* g_inputs[2] = {g_silence.data(), g_silence.data()};

void start(HostedPlugin& h) {
  hosted_set_rate(h, 44100.0f);
  hosted_set_block_size(h, kBlock);
  hosted_resume(h);
}

// Renders one block of h into out (left and right interleaved per block).
void render_block(HostedPlugin& h, int block, std::vector<float>& out) {
  if (block == 0) hosted_send_midi(h, kNoteOn, 2);
  if (block == 3) hosted_send_midi(h, kNoteOff, 2);
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  hosted_process(h, g_inputs, outputs, kBlock);
  out.insert(out.end(), left.begin(), left.end());
  out.insert(out.end(), right.begin(), right.end());
}

std::vector<float> play_once(const std::string& path) {
  HostedPlugin h;
  if (!hosted_open(h, path)) {
    ADD_FAILURE() << h.error;
    return {};
  }
  start(h);
  std::vector<float> out;
  for (int b = 0; b < kBlocks; ++b) render_block(h, b, out);
  hosted_close(h);
  return out;
}

bool sounds(const std::vector<float>& v) {
  for (float s : v)
    if (s != 0.0f) return true;
  return false;
}

TEST(WindowsModule, BothEntryNamesAreTheSameFunction) {
  char error[256] = "";
  LoadedModule m = module_load(HALVERN_MODULE_PATH, error, sizeof error);
  ASSERT_NE(m.handle, nullptr) << error;
  void* entry = module_symbol(m, "VSTPluginMain");
  EXPECT_NE(entry, nullptr);
  EXPECT_EQ(module_symbol(m, "main"), entry);
  module_unload(m);
}

TEST(WindowsModule, LoadAndUnloadCyclesGiveTheSameSound) {
  const std::vector<float> first = play_once(HALVERN_MODULE_PATH);
  ASSERT_TRUE(sounds(first));
  for (int cycle = 1; cycle < 12; ++cycle) {
    ASSERT_EQ(play_once(HALVERN_MODULE_PATH), first) << "cycle " << cycle;
  }
}

TEST(WindowsModule, InstancesSideBySideKeepTheirOwnState) {
  // Three instances render interleaved; one is fed no events. State shared through the
  // module (a static buffer, a global voice) would make the two playing ones differ or
  // make the quiet one sound.
  HostedPlugin a, b, quiet;
  ASSERT_TRUE(hosted_open(a, HALVERN_MODULE_PATH)) << a.error;
  ASSERT_TRUE(hosted_open(b, HALVERN_MODULE_PATH)) << b.error;
  ASSERT_TRUE(hosted_open(quiet, HALVERN_MODULE_PATH)) << quiet.error;
  start(a);
  start(b);
  start(quiet);
  std::vector<float> out_a, out_b, out_quiet;
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[2] = {left.data(), right.data()};
  for (int blk = 0; blk < kBlocks; ++blk) {
    render_block(a, blk, out_a);
    hosted_process(quiet, g_inputs, outputs, kBlock);
    out_quiet.insert(out_quiet.end(), left.begin(), left.end());
    out_quiet.insert(out_quiet.end(), right.begin(), right.end());
    render_block(b, blk, out_b);
  }
  hosted_close(quiet);
  hosted_close(b);
  hosted_close(a);
  EXPECT_TRUE(sounds(out_a));
  EXPECT_EQ(out_a, out_b);
  EXPECT_FALSE(sounds(out_quiet));
}

TEST(WindowsModule, LoadsFromAFolderWithSpacesInItsName) {
  char temp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof temp, temp);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, sizeof temp);
  const std::string folder = std::string(temp) + "Halvern Test " + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string copy = folder + "\\Halvern.dll";
  ASSERT_TRUE(CopyFileA(HALVERN_MODULE_PATH, copy.c_str(), FALSE)) << GetLastError();
  const std::vector<float> there = play_once(copy);
  EXPECT_EQ(there, play_once(HALVERN_MODULE_PATH));
  EXPECT_TRUE(DeleteFileA(copy.c_str())) << GetLastError();
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
