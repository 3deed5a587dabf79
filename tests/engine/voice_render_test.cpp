// Voice rendering: the envelope stages held and released, the end of a voice, the
// empty-name silence, and positions that stay inside their tables whatever the increment.
#include <cmath>

#include "engine_fixture.h"

namespace {

void set_env(Patch& p, int k, std::initializer_list<int> levels, std::initializer_list<int> times) {
  int i = 2;
  for (int l : levels) p.env[k].lx[i++] = static_cast<int8_t>(l);
  i = 0;
  for (int t : times) p.env[k].tx[i++] = t;
}

// Envelope k of voice 0 over n samples from where the voice stands, run in pieces that
// fit the block buffers; the voice's count is put back afterwards.
std::vector<float> envelope(EngineHandle& h, int k, int32_t n) {
  Voice& v = h->voice[0];
  const int32_t start = v.count;
  std::vector<float> out;
  while (static_cast<int32_t>(out.size()) < n) {
    const int32_t part = std::min<int32_t>(n - static_cast<int32_t>(out.size()), 512);
    env_run(*h, v, part);
    out.insert(out.end(), h->env_buf[k].get(), h->env_buf[k].get() + part);
    v.count += part;
  }
  v.count = start;
  return out;
}

TEST(Envelope, ZeroAttackAndHoldStartAtTheAttackLevelThenDecayFromHold) {
  EngineHandle h;
  set_env(h.patch(), 0, {20, 80, 50, 30, 0}, {0, 0, 100, 100, 30});
  h.note_on(64);
  const std::vector<float> out = envelope(h, 0, 3);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_NEAR(out[1], 0.8f, 1e-4f);  // D stage, barely moved towards 0.5
  EXPECT_LT(out[2], out[1]);
}

TEST(Envelope, AllStagesZeroGiveAttackLevelOnceThenSustain) {
  EngineHandle h;
  set_env(h.patch(), 0, {20, 80, 50, 30, 0}, {0, 0, 0, 0, 30});
  h.note_on(64);
  const std::vector<float> out = envelope(h, 0, 3);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[1], 0.3f);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
}

TEST(Envelope, StagesFollowTheCurveThroughEveryLevel) {
  EngineHandle h;
  set_env(h.patch(), 2, {0, 100, 40, 60, 0}, {10, 10, 10, 10, 30});
  h.note_on(64);
  const std::vector<float> out = envelope(h, 2, 44100 / 10);  // 100 ms
  const auto at_ms = [&](double ms) { return out[static_cast<size_t>(ms * 44.1)]; };
  EXPECT_NEAR(at_ms(5), 0.5f, 0.01f);   // half way up the attack: the curve's middle
  EXPECT_NEAR(at_ms(15), 1.0f, 1e-6f);  // hold
  EXPECT_NEAR(at_ms(25), 0.7f, 0.01f);  // half way from 1.0 to 0.4
  EXPECT_NEAR(at_ms(35), 0.5f, 0.01f);  // half way from 0.4 to 0.6
  EXPECT_NEAR(at_ms(80), 0.6f, 1e-6f);  // sustain
}

TEST(Envelope, ReleaseOfFiveHundredMillisecondsIsLinearAndFreesTheVoice) {
  EngineHandle h(44100.0f, 512, 1);
  set_env(h.patch(), 0, {100, 100, 100, 100, 0}, {10, 50, 200, 5000, 500});
  h.note_on(64);
  h.play(4410);
  EXPECT_EQ(h->env_buf[0][100], 1.0f);
  h.note_off(64);
  const std::vector<float> rel = envelope(h, 0, 22050);
  EXPECT_NEAR(rel[11025], 0.5f, 1e-3f);
  EXPECT_NEAR(rel[5512], 0.75f, 1e-3f);
  int32_t freed_after = -1;
  for (int32_t i = 0; i < 23000 && freed_after < 0; i += 1) {
    h.play(1);
    if (h->voice[0].state == VOICE_FREE) freed_after = i;
  }
  EXPECT_NEAR(freed_after, 22050, 2);
  EXPECT_EQ(h->voice[0].note, 0);
}

TEST(Envelope, ReleaseTimeZeroFreesAtOnce) {
  EngineHandle h;
  set_env(h.patch(), 0, {100, 100, 100, 100, 50}, {10, 50, 200, 5000, 0});
  h.note_on(64);
  h.play(500);
  h.note_off(64);
  h.play(1);
  EXPECT_EQ(h->voice[0].state, VOICE_FREE);
}

TEST(Render, EmptyNameIsSilentAndStandsStill) {
  EngineHandle h;
  h.note_on(60);
  h.play(256);
  const float phase = h->voice[0].phase;
  const int32_t count = h->voice[0].count;
  h.patch().name[0] = 0;
  std::vector<float> right;
  const std::vector<float> left = h.play(256, &right);
  EXPECT_EQ(peak(left), 0.0f);
  EXPECT_EQ(peak(right), 0.0f);
  EXPECT_EQ(h->voice[0].phase, phase);
  EXPECT_EQ(h->voice[0].count, count);
}

TEST(Render, NegativeIncrementsAndHugeModulationKeepPositionsInTheirTables) {
  EngineHandle h;
  Patch& p = h.patch();
  set_env(p, 1, {-100, -100, -100, -100, 0}, {0, 0, 0, 0, 30});  // pitch factor 0: standstill
  p.env[1].lx[2] = -128;  // below -1: the oscillators run backwards
  p.mod_amp = 127;
  recompute(*h, UPD_SUB);
  h->mod_depth = 1.0e30f;  // positions scaled far past the table
  h.note_on(20);
  h.note_on(100);
  const std::vector<float> out = h.play(20000);
  EXPECT_TRUE(all_finite(out));
  for (int v = 0; v < 2; ++v) {
    const Voice& x = h->voice[v];
    const float len = static_cast<float>(h->tbl_len[x.note]);
    EXPECT_GE(x.phase, 0.0f);
    EXPECT_LT(x.phase, len);
    EXPECT_GE(x.sub_phase, 0.0f);
    EXPECT_LT(x.sub_phase, len);
  }
}

TEST(Render, OversamplingRunsTwiceTheSamplesAtHalfTheIncrement) {
  // Note 69 passes its 402-sample table once per 100 host samples at x1 and once per 201
  // engine samples (100.5 host samples) at x2: the same pitch to within the rounding.
  struct Case {
    int os;
    float advance_per_frame;
  };
  for (const Case c : {Case{1, 4.02f}, Case{2, 4.0f}}) {
    EngineHandle h(44100.0f, 512, c.os);
    h.note_on(69);
    h.play(1);
    EXPECT_NEAR(h->voice[0].phase, c.advance_per_frame, 1e-3f) << c.os;
  }
}

}  // namespace
