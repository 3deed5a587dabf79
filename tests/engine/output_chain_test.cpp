// The output chain: saturation, decimation, the echo's impulse response, the chorus delay
// at the ends of its sweep, and the pan gains.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/output_stages.h"
#include "engine_fixture.h"
#include "tone/exact_math.h"

namespace {

// Global filters that pass their input (b0 = 1), no chorus, an echo of level 0.
void make_transparent(SynthEngine& e) {
  for (Filter* f : {&e.hpf, &e.lpf}) {
    *f->b0 = 1.0f;
    *f->b1 = *f->b2 = *f->a1 = *f->a2 = 0.0f;
  }
  // A sized rate of 0 is the mark of a chorus that is off; recompute leaves the same value for a
  // depth of 0.
  e.chorus.sized_rate = 0.0f;
  e.echo.level = 0.0f;
}

TEST(Saturation, TableAndItsContinuation) {
  EngineHandle h;
  struct Case {
    float in, out;
  };
  // The curve is odd, as 1 and -1 show, and it does not level off at 1: an input of 10 gives
  // 1.1207, so later stages can receive more than full scale.
  for (const Case c : {Case{0.1f, 0.0360f}, Case{0.5f, 0.1772f}, Case{1.0f, 0.3385f}, Case{2.0f, 0.5867f},
                       Case{6.0f, 0.9736f}, Case{-1.0f, -0.3385f}, Case{10.0f, 1.1207f}, Case{0.0f, 0.0f}})
    EXPECT_NEAR(saturate(h->sat, c.in), c.out, 5e-4f) << c.in;
  EXPECT_TRUE(std::isinf(saturate(h->sat, INFINITY)));  // no integer conversion on the way
}

TEST(OutputChain, DecimationKeepsTheEvenSamplesAtDoubleRate) {
  EngineHandle h;
  make_transparent(*h);
  float left1[64], right1[64], left2[64], right2[64];
  float* one[2] = {left1, right1};
  float* two[2] = {left2, right2};
  // Single rate gets the values 0.01 × 2j and double rate 0.01 × j, so sample 2j of the second run
  // has the very bits of sample j of the first. That permits an exact comparison.
  for (int j = 0; j < 64; ++j) h->mix[j] = 0.01f * (2 * j);
  output_chain(*h, one, 64, 1);
  for (int j = 0; j < 128; ++j) h->mix[j] = 0.01f * j;
  output_chain(*h, two, 128, 2);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(left2[j], left1[j]) << j;
}

TEST(OutputChain, PanGainsOfChannelOne) {
  EngineHandle h;
  make_transparent(*h);
  h.core.channels[0].pan_left = 1.0f;
  h.core.channels[0].pan_right = 0.5f;
  float left[32], right[32];
  float* outs[2] = {left, right};
  for (int j = 0; j < 32; ++j) h->mix[j] = 0.03f * static_cast<float>(j - 16);
  output_chain(*h, outs, 32, 1);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(right[j], left[j] * 0.5f);
  // Silence on both sides would also satisfy the ratio above, so the signal has to be shown to be
  // there.
  EXPECT_NE(left[0], 0.0f);
}

// The line has more room than the echo uses (as every prepared line has): it wraps at len,
// and what lies beyond never sounds.
TEST(Echo, ImpulseResponse) {
  constexpr int32_t kLen = 50;
  constexpr int32_t kRoom = kLen + 7;
  Echo x{{kLen, 0.0f, 0.6f, 0.3f}, std::unique_ptr<float[]>(new float[kRoom]{}), 0, kRoom, 0};
  for (int32_t i = kLen; i < kRoom; ++i) x.buf[i] = 9.0f;
  std::vector<float> io(4 * kLen + 1, 0.0f);
  io[0] = 1.0f;
  run_echo(x, io.data(), static_cast<int32_t>(io.size()));
  EXPECT_EQ(io[0], 1.0f);
  EXPECT_FLOAT_EQ(io[kLen], 0.6f);
  EXPECT_FLOAT_EQ(io[2 * kLen], 0.6f * 0.6f * 0.5f);
  EXPECT_FLOAT_EQ(io[3 * kLen], 0.6f * 0.3f * 0.3f);
  for (size_t j = 1; j < io.size(); ++j) {
    if (j % kLen != 0) {
      EXPECT_EQ(io[j], 0.0f) << j;
    }
  }
}

TEST(Echo, LevelZeroPassesTheInputAndMissingLinePassesToo) {
  Echo x{{8, 0.0f, 0.0f, 0.0f}, std::unique_ptr<float[]>(new float[8]{}), 0, 8, 0};
  float io[20];
  for (int j = 0; j < 20; ++j) io[j] = static_cast<float>(j);
  run_echo(x, io, 20);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(io[j], static_cast<float>(j));
  EXPECT_EQ(x.buf[3], 19.0f);  // the line still records
  Echo none{{8, 0.0f, 0.5f, 0.25f}, nullptr, 0, 0, 0};
  run_echo(none, io, 20);
  EXPECT_EQ(io[7], 7.0f);
}

// Where a unit impulse comes out of a chorus held at one angle, fully wet.
int chorus_delay(float phase) {
  Chorus c{};
  c.base = 0.02f;
  c.depth = 0.25f;
  c.rate_hz = 0.0f;
  c.wet = 1.0f;
  setup_chorus(c, 44100.0f);
  // The angle is set and the movement stopped after setup_chorus, so that nothing it derives can
  // replace these values.
  c.phase = phase;
  c.phase_step = 0.0f;
  c.feedback = 0.0f;
  std::vector<float> io(64, 0.0f);
  io[0] = 1.0f;
  run_chorus(c, io.data(), 64);
  int at = -1;
  // Looks for exactly 1, which the impulse keeps only when the delay is a whole number of samples;
  // a split between two neighbours would leave -1.
  for (int j = 0; j < 64; ++j)
    if (io[j] == 1.0f) at = j;
  return at;
}

TEST(Chorus, DelayIsOffsetAtAngleZeroAndSpanLessOneAtPi) {
  EXPECT_EQ(chorus_delay(0.0f), 1);
  // The span is 23 and the offset 1, so the sweep is 23 - 1 - 1 = 21 samples wide. At angle pi it
  // is used in full: 21 + 1 = 22.
  EXPECT_EQ(chorus_delay(3.14159265f), 22);
}

// The chorus one sample at a time, one cosine per sample: what the runs must reproduce.
void chorus_by_sample(Chorus& c, float* mix, int32_t n) {
  float* buf = c.buf.get();
  const float span = static_cast<float>(c.span);
  const float a = static_cast<float>(c.span - c.offset - 1);
  for (int32_t j = 0; j < n; ++j) {
    // The old sample is scaled and the input added before the line is read. The write position
    // moves downwards, so a higher index, after wrapping, is an older sample.
    buf[c.pos] = buf[c.pos] * c.feedback;
    buf[c.pos] += mix[j];
    float d = (1.0f - exact_cosf(c.phase)) * 0.5f * a + static_cast<float>(c.offset) + static_cast<float>(c.pos);
    if (d >= span) d -= span;
    // Written as a negation so that a NaN is caught too; it would pass a plain range check and
    // then be converted to an integer index.
    if (!(d >= 0.0f && d < span)) d = static_cast<float>(c.pos);
    const int32_t i = static_cast<int32_t>(d);
    const int32_t i1 = i + 1 < c.span ? i + 1 : 0;
    const float y = buf[i] + (buf[i1] - buf[i]) * (d - static_cast<float>(i));
    mix[j] = y * c.wet + (1.0f - c.wet) * mix[j];
    c.phase += c.phase_step;
    // The test is made in double and the subtraction in float. Changing either would alter the
    // bits of later angles and break the exact comparison.
    if (static_cast<double>(c.phase) >= 6.283185307179586) c.phase -= 6.2831855f;
    if (--c.pos < 0) c.pos = c.span - 1;
  }
}

bool same_bits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

TEST(Chorus, RunsOfCosinesGiveTheBitsOfOnePerSample) {
  struct Case {
    float rate_hz, feedback, phase;
    int32_t pos;
  };
  // Fast and slow sweeps, the angle about to wrap, feedback of both signs, a write position
  // about to wrap; blocks shorter and longer than a run of cosines.
  for (const SimdPath path : {SimdPath::scalar, SimdPath::sse2, SimdPath::avx2}) {
    if (!simd_path_available(path)) continue;
    // The angle 6.2831 is just below a full turn, and position 881 is the last index of an
    // 882-sample line, 20 ms at 44100 Hz.
    for (const Case k : {Case{0.5f, 0.0f, 0.0f, 0}, Case{20.0f, 0.9f, 6.2831f, 3}, Case{-7.0f, -0.7f, 1.0f, 400},
                         Case{3.0f, 0.3f, 6.28318f, 881}}) {
      Chorus run{}, ref{};
      for (Chorus* c : {&run, &ref}) {
        c->base = 4.0f, c->depth = 6.0f, c->rate_hz = k.rate_hz, c->wet = 0.4f, c->feedback = k.feedback;
        setup_chorus(*c, 44100.0f);
        c->phase = k.phase, c->pos = k.pos;
      }
      ASSERT_TRUE(run.span > k.pos);
      uint32_t noise = 12345;
      // Both choruses carry their state from block to block. The sizes lie around 64 and add up to
      // 912, so the write position goes right round the 882-sample line.
      for (const int32_t n : {1, 63, 64, 65, 200, 7, 512}) {
        std::vector<float> a(static_cast<size_t>(n)), b;
        // The upper 24 bits fit a float exactly and are scaled to -1 up to just below 1. The fixed
        // seed makes a failure repeatable.
        for (float& x : a) x = static_cast<float>((noise = noise * 1664525u + 1013904223u) >> 8) * 0x1p-23f - 1.0f;
        b = a;
        run_chorus(run, a.data(), n, path);
        chorus_by_sample(ref, b.data(), n);
        ASSERT_TRUE(same_bits(a.data(), b.data(), a.size()))
            << k.rate_hz << " block " << n << " path " << static_cast<int>(path);
      }
      // Output alone could agree while the state had begun to differ, so the line, the angle and
      // the position are compared as well.
      EXPECT_TRUE(same_bits(run.buf.get(), ref.buf.get(), static_cast<size_t>(run.buf_len))) << k.rate_hz;
      EXPECT_TRUE(same_bits(&run.phase, &ref.phase, 1) && run.pos == ref.pos) << k.rate_hz;
    }
  }
}

TEST(Chorus, MissingLinePassesTheSignal) {
  Chorus c{};
  // A non-zero sized rate says the chorus is on, so the missing buffer itself has to be noticed.
  c.sized_rate = 44100.0f;
  c.span = 23;
  c.wet = 1.0f;
  float io[4] = {1, 2, 3, 4};
  run_chorus(c, io, 4);
  EXPECT_EQ(io[2], 3.0f);
}

}  // namespace
