// Note handling: the voice scan, velocity and key scaling of the envelopes, the
// controllers that edit the patch, and the glides.
#include <cmath>

#include "engine_fixture.h"

namespace {

// Sets only what the voice scan looks at. No envelope is prepared, so this suits tests of voice
// states and not of sound.
void hold(SynthEngine& e, int voice, int note) {
  e.voice[voice].state = VOICE_HELD;
  e.voice[voice].note = static_cast<int8_t>(note);
}

TEST(VoiceScan, SameNoteHeldIsReleasedAndTheFirstFreeVoiceStarts) {
  EngineHandle h;
  // Voices 0 to 2 hold other notes, so the scan passes them, releases note 60 in voice 3 and
  // starts the new one in voice 4, the first that is free.
  for (int v = 0; v < 3; ++v) hold(*h, v, 40 + v);
  hold(*h, 3, 60);
  h.note_on(60);
  EXPECT_EQ(h->voice[3].state, VOICE_RELEASED);
  EXPECT_EQ(h->voice[4].state, VOICE_HELD);
  EXPECT_EQ(h->voice[4].note, 60);
  EXPECT_EQ(h->voice[4].vel, 100);
  EXPECT_EQ(h->voice[5].state, VOICE_FREE);
}

TEST(VoiceScan, HeldVoiceAfterTheFreeOneStaysUntilNoteOff) {
  EngineHandle h;
  hold(*h, 5, 60);
  // The scan ends at the first free voice. Voice 0 is free, so the note starts there and voice 5,
  // holding the same note further on, is not reached. A note-off goes through the voices beyond
  // that point and releases both.
  h.note_on(60);
  EXPECT_EQ(h->voice[0].state, VOICE_HELD);
  EXPECT_EQ(h->voice[5].state, VOICE_HELD);
  h.note_off(60);
  EXPECT_EQ(h->voice[0].state, VOICE_RELEASED);
  EXPECT_EQ(h->voice[5].state, VOICE_RELEASED);
  EXPECT_EQ(h->voice[0].count, 0);
}

TEST(VoiceScan, NoteZeroTakesAFreeVoice) {
  EngineHandle h;
  h.note_on(0, 90);
  EXPECT_EQ(h->voice[0].state, VOICE_HELD);
  EXPECT_EQ(h->voice[0].note, 0);
  h.note_on(0, 90);  // the second note-on releases the first like any other note
  EXPECT_EQ(h->voice[0].state, VOICE_RELEASED);
  EXPECT_EQ(h->voice[1].state, VOICE_HELD);
  EXPECT_GT(peak(h.play(2000)), 0.01f);
}

TEST(VoiceScan, SeventeenthNoteIsDropped) {
  EngineHandle h;
  for (int v = 0; v < kVoices; ++v) h.note_on(40 + v);
  h.note_off(40);  // released voices are not free either
  h.note_on(90);
  for (int v = 0; v < kVoices; ++v) {
    EXPECT_NE(h->voice[v].note, 90);
    EXPECT_EQ(h->voice[v].note, 40 + v);
  }
}

TEST(VoiceScan, VelocityZeroReleasesAndASecondNoteOffChangesNothing) {
  EngineHandle h;
  h.note_on(64);
  midi(*h, 0x90, 64, 0);
  EXPECT_EQ(h->voice[0].state, VOICE_RELEASED);
  h.play(100);
  // The 100 frames come between the two releases, so a second note-off that restarted the release
  // would show up as a changed count.
  const int32_t count = h->voice[0].count;
  h.note_off(64);
  EXPECT_EQ(h->voice[0].count, count);
}

TEST(VoiceScan, OutsideNoteNumbersAndVelocitiesAreHeld) {
  EngineHandle h;
  // The two inputs are treated differently: a note number outside 0 to 127 starts no voice at all,
  // while a velocity of 300 still plays, limited to 127.
  midi(*h, 0x90, 128, 100);
  midi(*h, 0x90, -1, 100);
  EXPECT_EQ(h->voice[0].state, VOICE_FREE);
  midi(*h, 0x90, 60, 300);
  EXPECT_EQ(h->voice[0].vel, 127);
}

TEST(KeyScale, EnvKeyHundred) {
  EngineHandle h;
  struct Case {
    int8_t env_key;
    int note;
    float scale;
  };
  // The scale stays between 0.1 and 3 and is 1 at note 64. A negative env_key turns the direction
  // round: -128 shortens the times at note 127 to 0.1 and stretches them at note 0 to 3.
  for (const Case c : {Case{100, 127, 3.0f}, Case{100, 64, 1.0f}, Case{100, 0, 0.1f}, Case{-128, 127, 0.1f},
                       Case{-100, 0, 3.0f}, Case{-128, 0, 3.0f}}) {
    h.patch().env_key = c.env_key;
    h.note_on(c.note);
    const Voice& v = h->voice[0];
    for (int k = 0; k < kEnvelopes; ++k)
      EXPECT_NEAR(v.env[k].time_scale, c.scale, 1e-5f) << int{c.env_key} << " " << c.note;
    h.note_off(c.note);
    // A released voice is not free, so without this the next case would start in voice 1 and the
    // checks would read old values from voice 0.
    h->voice[0].state = VOICE_FREE;
  }
}

TEST(VelocityScale, EnvVelHundredScalesAttackHoldDecayOnly) {
  EngineHandle h;
  Patch& p = h.patch();
  p.env_vel = 100;
  for (EnvShape& s : p.env) {
    s.tx[0] = 100, s.tx[1] = 200, s.tx[2] = 300, s.tx[3] = 400, s.tx[4] = 500;
  }
  struct Case {
    int vel;
    float factor;
  };
  // Velocity 64 leaves the times alone and 127 makes them ten times longer: the first, 100 ms,
  // ends at 100000 × 10 = 1000000 µs. The tolerance of 1000 µs is one millisecond of patch time.
  for (const Case c : {Case{127, 10.0f}, Case{64, 1.0f}, Case{1, 0.53024f}}) {
    h.note_on(60, c.vel);
    const EnvState& s = h->voice[0].env[0];
    SCOPED_TRACE(c.vel);
    EXPECT_NEAR(s.t_end[0], 100000 * c.factor, 1000.0);
    EXPECT_NEAR(s.t_end[1] - s.t_end[0], 200000 * c.factor, 1000.0);
    EXPECT_NEAR(s.t_end[2] - s.t_end[1], 300000 * c.factor, 1000.0);
    // The fourth time and the release are compared exactly, since velocity must not touch them.
    EXPECT_EQ(s.t_end[3] - s.t_end[2], 400000);
    EXPECT_EQ(s.t_rel, 500000);
    h->voice[0].state = VOICE_FREE;
  }
  EXPECT_EQ(p.env[0].tx[0], 100);  // the patch keeps its own times
}

TEST(EnvSetup, LevelsTimesAndInverseLengths) {
  EngineHandle h;
  EnvShape s{};
  s.lx[0] = 64;
  s.lx[1] = 0;
  const int8_t levels[5] = {10, 100, 50, 25, 0};
  // The levels start at index 2 and are percentages, so 25 becomes 0.25. The 64 in index 0 comes
  // back as the key centre.
  for (int i = 0; i < 5; ++i) s.lx[2 + i] = levels[i];
  const int32_t times[5] = {10, 0, 200, 5000, 30};
  for (int i = 0; i < 5; ++i) s.tx[i] = times[i];
  env_setup(*h, h->voice[2], 1, s);
  const EnvState& x = h->voice[2].env[1];
  EXPECT_FLOAT_EQ(x.level[1], 1.0f);
  EXPECT_FLOAT_EQ(x.level[3], 0.25f);
  EXPECT_EQ(x.t_end[0], 10000);
  EXPECT_EQ(x.t_end[1], 10000);
  // End times add up in microseconds: 10 ms, then 0, 200 and 5000 ms give 10000, 10000, 210000 and
  // 5210000. The release is kept apart from this sum.
  EXPECT_EQ(x.t_end[3], 5210000);
  EXPECT_EQ(x.t_rel, 30000);
  EXPECT_EQ(x.inv_len[1], 1.0f);  // a zero duration
  EXPECT_FLOAT_EQ(x.inv_len[2], 1.0f / 200000.0f);
  EXPECT_EQ(x.curve, h->curve.get());
  EXPECT_EQ(x.key_centre, 64);
}

TEST(EnvSetup, TimesFromOutsideStayWithinMicrosecondCounts) {
  EngineHandle h;
  Patch& p = h.patch();
  p.env_vel = 127;  // beyond its range: held to 100
  // Two thousand million milliseconds would be 2 × 10^12 µs, far past a 32-bit count. A wrapped
  // sum would show as a negative or falling end time.
  for (EnvShape& s : p.env)
    for (int32_t& t : s.tx) t = 2000000000;
  h.note_on(60, 127);
  const EnvState& x = h->voice[0].env[0];
  EXPECT_GT(x.t_end[0], 0);
  EXPECT_GE(x.t_end[1], x.t_end[0]);
  EXPECT_GE(x.t_end[2], x.t_end[1]);
  EXPECT_GE(x.t_end[3], x.t_end[2]);
  EXPECT_GT(x.t_rel, 0);
  // Negative times count as zero in the envelope, while the patch keeps the -5 it was given.
  for (EnvShape& s : p.env)
    for (int32_t& t : s.tx) t = -5;
  h->voice[0].state = VOICE_FREE;
  h.note_on(60);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h->voice[0].env[0].t_end[i], 0);
  EXPECT_EQ(p.env[0].tx[0], -5);
}

TEST(Controllers, PatchEditsFromControllerValues) {
  EngineHandle h;
  Patch& p = h.patch();
  struct Case {
    int cc, value;
    float expected;
    float (*field)(const Patch&);
  };
  // Lambdas without captures convert to the plain function pointer in Case. Integer fields are
  // widened to float so that one comparison serves them all.
  const auto sub_mix = [](const Patch& x) { return float(x.sub_mix); };
  const auto sub_tune = [](const Patch& x) { return x.sub_tune; };
  const auto mod_amp = [](const Patch& x) { return float(x.mod_amp); };
  const auto lfo_freq = [](const Patch& x) { return x.lfo_freq; };
  const auto lfo_amp = [](const Patch& x) { return float(x.lfo_amp); };
  const auto lfo_pch = [](const Patch& x) { return float(x.lfo_pch); };
  const auto lfo_lpf = [](const Patch& x) { return float(x.lfo_lpf); };
  // Controllers 20 and 21 run from -100 to 100, 22 from 0 to 100 and 23 from 0 to 20. The last
  // case shows a curved mapping: 96 gives 26, where a straight line from -100 to 100 would give
  // about 51.
  const Case cases[] = {
      {20, 127, 100, sub_mix},  {20, 0, -100, sub_mix},  {20, 64, 0, sub_mix},  {21, 127, 100, sub_tune},
      {21, 0, -100, sub_tune},  {22, 127, 100, mod_amp}, {22, 0, 0, mod_amp},   {23, 127, 20, lfo_freq},
      {23, 0, 0, lfo_freq},     {24, 0, -100, lfo_amp},  {25, 127, 100, lfo_pch}, {26, 96, 26, lfo_lpf},
  };
  for (const Case& c : cases) {
    midi(*h, 0xB0, static_cast<int16_t>(c.cc), static_cast<int16_t>(c.value));
    EXPECT_NEAR(c.field(p), c.expected, 1e-4f) << c.cc << " = " << c.value;
  }
  // The controllers re-derive the sub-oscillator: sub_mix 100 with sub_tune -100 reads the
  // LFO's tables, sub_tune +100 the modulation wave's.
  midi(*h, 0xB0, 20, 127);
  // This relies on the case table: its last entry for controller 21 left sub_tune at -100.
  // Reordering the cases can change the result.
  EXPECT_EQ(h->sub_tbl, h->tbl_lfo);
  midi(*h, 0xB0, 21, 127);
  EXPECT_EQ(h->sub_tbl, h->tbl_mod);
  EXPECT_FLOAT_EQ(h->sub_ratio, 2.0f);
}

TEST(Controllers, ModulationWheelRaisesTheLfoDepths) {
  EngineHandle h;
  h.patch().lfo_amp = 20;
  midi(*h, 0xB0, 1, 127);
  EXPECT_NEAR(h->mod_wheel, 1.0f, 1e-6f);
  // With the wheel fully up, a setting of 20 counts three times: 3 × 0.2 = 0.6.
  EXPECT_NEAR(h->lfo_to_amp, 0.6f, 1e-5f);
}

TEST(Glides, VolumeAndBendReachTheirTargetsAfterRateOverTwentySamples) {
  EngineHandle h(44100.0f, 512, 1);
  h.core.channels[0].volume = 0.5f;
  midi(*h, 0xB0, 7, 64);
  // The target comes from the core's channel, set just before, and not from the 64 in the message.
  // Going from 1 to 0.5 takes 44100 / 20 = 2205 samples.
  EXPECT_FLOAT_EQ(h->vol.step, -0.5f * 20.0f / 44100.0f);
  h.core.channels[0].bend_factor = 1.5f;
  midi(*h, 0xE0, 12000, 0);
  h.play(2200);
  // 2200 samples are five short of the end and the next ten pass it. The value must then equal the
  // target exactly, with the step back at zero, and not overshoot or stop a rounding error away.
  EXPECT_GT(h->vol.value, 0.5f);
  EXPECT_LT(h->bend.value, 1.5f);
  h.play(10);
  EXPECT_EQ(h->vol.value, 0.5f);
  EXPECT_EQ(h->vol.step, 0.0f);
  EXPECT_EQ(h->bend.value, 1.5f);
  h.play(500);
  EXPECT_EQ(h->vol_buf[499], 0.5f);
  EXPECT_EQ(h->bend_buf[0], 1.5f);
}

}  // namespace
