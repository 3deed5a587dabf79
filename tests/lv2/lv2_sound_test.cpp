// The installed LV2 plug-in, loaded through lilv as a host loads it, against the VST 2
// module: the same song, program, rate and block size give the same bits, control-port
// changes land where the VST 2 host's parameter changes land, and every preset is the
// factory program of the same slot.
#include <gtest/gtest.h>

#include "lv2_render.h"

namespace {

struct Case {
  float rate;
  int32_t block;
  int32_t program;
};

TEST(Lv2Sound, MatchesTheVst2ModuleBitForBit) {
  const Case cases[] = {{44100.0f, 512, 3}, {48000.0f, 37, 11}, {96000.0f, 64, 29}, {44100.0f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block << ", program " << c.program);
    Play play{phrase(c.rate), {}, static_cast<int64_t>(c.rate) * 2, c.block};
    if (c.block == 1) play.frames /= 8;
    // Control changes at block starts: wave type, filter, echo and the rate mode (a full
    // recompute), each after the song has begun.
    const int64_t b = c.block;
    play.params = {{b * 40, 0, 0.4f}, {b * 40, 22, 0.3f}, {b * 90, 37, 0.5f}, {b * 200, 41, 0.1f}, {b * 300, 9, 0.9f}};
    Lv2Hosted h;
    ASSERT_TRUE(open_installed(h, c.rate, c.block)) << h.error;
    ASSERT_TRUE(lv2_apply_preset(h, static_cast<size_t>(c.program)));
    const Stereo lv2 = render_lv2(h, play);
    const Stereo vst = render_vst(c.rate, c.program, play);
    EXPECT_GT(peak(vst), 0.01f);
    EXPECT_TRUE(same_bits(lv2, vst));
  }
}

TEST(Lv2Sound, EveryPresetIsItsFactoryProgramAndSounds) {
  const float rate = 44100.0f;
  const Play play{{{0, 0x90, 57, 100}, {0, 0x90, 64, 100}, {9000, 0x80, 57, 0}, {9000, 0x80, 64, 0}}, {}, 22050, 256};
  Lv2Hosted h;
  ASSERT_TRUE(open_installed(h, rate, play.block)) << h.error;
  ASSERT_EQ(h.presets.size(), 33u);
  for (size_t k = 0; k < h.presets.size(); ++k) {
    SCOPED_TRACE(h.presets[k].label);
    ASSERT_TRUE(lv2_apply_preset(h, k));
    const Stereo lv2 = render_lv2(h, play);
    // A fresh instance per program, as the VST 2 side starts one.
    Lv2Hosted fresh;
    ASSERT_TRUE(open_installed(fresh, rate, play.block));
    ASSERT_TRUE(lv2_apply_preset(fresh, k));
    const Stereo first = render_lv2(fresh, play);
    EXPECT_TRUE(finite(first));
    EXPECT_GT(peak(first), 0.001f);
    EXPECT_TRUE(same_bits(first, render_vst(rate, static_cast<int32_t>(k), play)));
    EXPECT_TRUE(finite(lv2));
    EXPECT_GT(peak(lv2), 0.001f);
  }
}

TEST(Lv2Sound, PresetsAreListedByTheirProgramNames) {
  Lv2Hosted h;
  ASSERT_TRUE(open_installed(h, 44100.0f, 512)) << h.error;
  ASSERT_EQ(h.presets.size(), 33u);
  HostedPlugin v;
  ASSERT_TRUE(hosted_open(v, HALVERN_MODULE_PATH));
  for (int32_t k = 0; k < 33; ++k) EXPECT_EQ(h.presets[static_cast<size_t>(k)].label, hosted_program_name(v, k));
  hosted_close(v);
  EXPECT_EQ(h.class_label, "Instrument Plugin");
  EXPECT_EQ(h.outputs, 2);
}

}  // namespace
