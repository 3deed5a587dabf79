// Engine life: the table lengths and layout, the increments, the curve, the saturation
// table, and preparation with rates and block sizes that make no sense.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_fixture.h"

namespace {

struct LengthCase {
  float rate;
  int32_t len21, len33, len69, len108, store;
};

TEST(EnginePrepare, TableLengthsAndStoreSize) {
  for (const LengthCase c : {LengthCase{44100.0f, 6416, 3209, 402, 44, 18532},
                             LengthCase{48000.0f, 6983, 3492, 438, 47, 20157}}) {
    EngineHandle h(c.rate);
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(h->tbl_len[21], c.len21);
    EXPECT_EQ(h->tbl_len[33], c.len33);
    EXPECT_EQ(h->tbl_len[69], c.len69);
    EXPECT_EQ(h->tbl_len[108], c.len108);
    EXPECT_EQ(h->store_len, c.store);
    // The last table has to finish exactly at the end of the store, which ties the layout to
    // store_len.
    EXPECT_EQ(h->tbl_work[108] + h->tbl_len[108], h->store_work.get() + c.store);  // last table ends the store
  }
}

TEST(EnginePrepare, NotesShareTheTablesOfTheirGroups) {
  EngineHandle h;
  struct Group {
    int first, last, rep;
  };
  // Up to note 69 a group uses the table of its highest note, so note 60 plays from the 402
  // entries of note 69. The top group uses that of its lowest note, 108.
  for (const Group g : {Group{0, 21, 21}, Group{22, 33, 33}, Group{34, 45, 45}, Group{46, 57, 57},
                        Group{58, 69, 69}, Group{108, 127, 108}}) {
    for (int n = g.first; n <= g.last; ++n) {
      EXPECT_EQ(h->tbl_main[n], h->tbl_main[g.rep]) << n;
      EXPECT_EQ(h->tbl_len[n], h->tbl_len[g.rep]) << n;
    }
  }
  EXPECT_EQ(h->tbl_len[60], 402);
  EXPECT_EQ(h->tbl_main[21], h->store_main.get());
  // Notes 70 … 107 each have their own table, right after the previous one.
  for (int n = 70; n <= 108; ++n) EXPECT_EQ(h->tbl_main[n], h->tbl_main[n - 1] + h->tbl_len[n - 1]) << n;
  for (int n = 0; n < kNotes; ++n) {
    // One offset per note must hold in all four stores, so a position in one store is valid in the
    // others.
    const ptrdiff_t at = h->tbl_main[n] - h->store_main.get();
    EXPECT_EQ(h->tbl_mod[n] - h->store_mod.get(), at);
    EXPECT_EQ(h->tbl_lfo[n] - h->store_lfo.get(), at);
    EXPECT_EQ(h->tbl_work[n] - h->store_work.get(), at);
  }
}

TEST(EnginePrepare, IncrementsAndCurvePerOversampling) {
  EngineHandle x1(44100.0f, 512, 1);
  // A step of 4.02 passes through the 402 entries in 100 samples; at twice the rate, a step of 2
  // takes 201.
  EXPECT_FLOAT_EQ(x1->tbl_inc[69], 4.02f);
  EXPECT_EQ(x1->rate, 44100.0f);
  // The curve spans a twentieth of a second: 44100 / 20 = 2205 points, and 88200 / 20 = 4410 at
  // oversampling 2, which still fits the capacity checked next.
  EXPECT_EQ(x1->curve_len, 2205);
  EXPECT_EQ(x1->curve_cap, 4851);  // room for the curve of the "x2" rate
  EXPECT_EQ(x1->curve[0], 0.0f);
  EXPECT_NEAR(x1->curve[1102], 0.5f, 1e-3f);
  EXPECT_NEAR(x1->voice[0].us_per_smp, 22.675737f, 1e-5f);

  EngineHandle x2(44100.0f, 512, 2);
  EXPECT_EQ(x2->tbl_inc[69], 402.0f / 201.0f);
  EXPECT_EQ(x2->rate, 88200.0f);
  EXPECT_EQ(x2->curve_len, 4410);
}

TEST(EnginePrepare, SaturationTableEnds) {
  EngineHandle h;
  EXPECT_EQ(h->sat.size, 512);
  EXPECT_EQ(h->sat.table[0], 0.0f);
  EXPECT_NEAR(h->sat.table[511], 0.99953f, 2e-5f);
  EXPECT_EQ(h->sat.drive, 1.0f);
}

TEST(EnginePrepare, NoteFrequencies) {
  EngineHandle h;
  EXPECT_EQ(h->note_freq[69], 440.0f);
  EXPECT_FLOAT_EQ(h->note_freq[81], 880.0f);
  EXPECT_FLOAT_EQ(h->note_freq[57], 220.0f);
  EXPECT_NEAR(h->note_freq[60], 261.6256f, 1e-3f);
}

TEST(EnginePrepare, BlockBuffersAreTwiceTheBlock) {
  EngineHandle h(44100.0f, 300);
  EXPECT_EQ(h->block_len, 600);
  prepare(*h, 44100.0f, 64);
  EXPECT_EQ(h->block_len, 128);
  EXPECT_TRUE(engine_can_render(*h));
}

TEST(EnginePrepare, SenselessRateOrBlockSizeKeepsWhatWasThere) {
  EngineHandle h;
  // The raw addresses are remembered to show that a refused preparation does not reallocate any of
  // these buffers.
  const float* work = h->work.get();
  const float* mix = h->mix.get();
  const float* env0 = h->env_buf[0].get();
  const float* store = h->store_main.get();
  const int32_t len69 = h->tbl_len[69];
  for (const float rate : {0.0f, -44100.0f, NAN, INFINITY, 1e12f}) {
    prepare(*h, rate, 0);
    SCOPED_TRACE(rate);
    EXPECT_EQ(h->work.get(), work);
    EXPECT_EQ(h->mix.get(), mix);
    EXPECT_EQ(h->env_buf[0].get(), env0);
    EXPECT_EQ(h->store_main.get(), store);
    EXPECT_EQ(h->tbl_len[69], len69);
    EXPECT_EQ(h->rate, 44100.0f);
    EXPECT_EQ(h->block_len, 1024);
  }
  // Rate and block size are judged separately: 48000 is accepted although the block sizes beside
  // it are refused. Doubling 1 << 30 would give 2^31, one more than an int32_t holds.
  for (const int32_t block : {-1, 0, 1 << 30}) {
    prepare(*h, 48000.0f, block);
    EXPECT_EQ(h->block_len, 1024) << block;
  }
  EXPECT_EQ(h->tbl_len[69], 438);  // the sensible rate was taken
  EXPECT_TRUE(engine_can_render(*h));
  h.note_on(60);
  EXPECT_TRUE(all_finite(h.play(2000)));
}

// A wave set depends only on its inputs and the table layout. A preparation that lays the
// tables out as they are (the same rate again, a new block size alone) keeps the stores and
// their sets; any other layout builds them anew, so no table made for another rate stays.
TEST(EnginePrepare, WaveStoresAreKeptOnlyForTheSameLayout) {
  // kept is relative to the step before, because the same engine goes through all of them: 44100
  // with block 256 rebuilds since the previous step was at 48000.
  struct Step {
    float rate;
    int32_t block;
    bool kept;
  };
  EngineHandle h(44100.0f, 512);
  const Step steps[] = {{44100.0f, 512, true},  {44100.0f, 64, true},  {48000.0f, 64, false},
                        {48000.0f, 256, true},  {44100.0f, 256, false}, {22050.0f, 256, false},
                        {96000.0f, 32, false},  {96000.0f, 32, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.rate << " Hz, block " << s.block);
    const float* before[3] = {h->store_main.get(), h->store_mod.get(), h->store_lfo.get()};
    uint32_t gen[3];
    // The generation counts are compared along with the addresses, since a freed store could be
    // allocated again at the same address.
    std::copy(h->store_gen, h->store_gen + 3, gen);
    prepare(*h, s.rate, s.block);
    const float* after[3] = {h->store_main.get(), h->store_mod.get(), h->store_lfo.get()};
    // A new engine made directly with this rate and block is the reference: whether kept or
    // rebuilt, the stores must match its own byte for byte.
    EngineHandle fresh(s.rate, s.block);
    const float* expected[3] = {fresh->store_main.get(), fresh->store_mod.get(), fresh->store_lfo.get()};
    ASSERT_EQ(h->store_len, fresh->store_len);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(after[k] == before[k] && h->store_gen[k] == gen[k], s.kept) << k;
      EXPECT_EQ(std::memcmp(after[k], expected[k], static_cast<size_t>(h->store_len) * sizeof(float)), 0) << k;
    }
    for (int n = 0; n < kNotes; ++n) {
      EXPECT_EQ(h->tbl_len[n], fresh->tbl_len[n]) << n;
      // Offsets are compared instead of pointers, because the two engines own separate stores.
      EXPECT_EQ(h->tbl_main[n] - h->store_main.get(), fresh->tbl_main[n] - fresh->store_main.get()) << n;
    }
    EXPECT_TRUE(engine_can_render(*h));
  }
}

TEST(EnginePrepare, SoundingVoiceSurvivesARateChange) {
  EngineHandle h(48000.0f, 256);
  h.note_on(30);
  h.note_on(100);
  h.play(3000);
  prepare(*h, 22050.0f, 128);  // tables shrink under the sounding voices
  // play cuts its pieces by core.block_size, so this must follow the new preparation, or render
  // would be asked for 256 frames with buffers prepared for 128.
  h.core.block_size = 128;
  EXPECT_EQ(h->voice[0].state, VOICE_HELD);
  const std::vector<float> out = h.play(3000);
  EXPECT_TRUE(all_finite(out));
  EXPECT_GT(peak(out), 0.01f);
  // Envelopes hold a plain pointer to the curve, so after a rate change each one in use must point
  // at the engine's current curve and not at a replaced one.
  for (const Voice& v : h->voice)
    for (int k = 0; k < v.env_count; ++k) EXPECT_EQ(v.env[k].curve, h->curve.get());
}

}  // namespace
