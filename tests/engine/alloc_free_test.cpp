// The audio path allocates nothing: every operator new (and, outside the sanitizer builds,
// every malloc) while render and midi run with notes, controllers and pitch bend is
// counted, and the count must stay 0.
#include "alloc_counter.h"
#include "engine_fixture.h"

namespace {

void audio_work(EngineHandle& h, int os) {
  h.patch().chr_depth = 0.3f;
  h.patch().echo_level = 0.3f;
  h.patch().echo_time = 100.0f;
  h.patch().oversampling = static_cast<int8_t>(os);
  recompute(*h, UPD_ALL);
  float left[512], right[512];
  float* outs[2] = {left, right};

  counting = true;
  for (int block = 0; block < 200; ++block) {
    const int note = 30 + (block * 7) % 60;
    midi(*h, 0x90, static_cast<int16_t>(note), static_cast<int16_t>(1 + block % 127));
    for (int cc : {1, 7, 11, 20, 21, 22, 23, 24, 25, 26})
      midi(*h, 0xB0, static_cast<int16_t>(cc), static_cast<int16_t>((block * 13 + cc) % 128));
    h.core.channels[0].bend_factor = 1.0f + 0.001f * static_cast<float>(block % 50);
    midi(*h, 0xE0, static_cast<int16_t>(block * 80), 0);
    render(*h, nullptr, outs, 37 + block % 400);
    if (block % 3 == 0) midi(*h, 0x80, static_cast<int16_t>(note), 0);
  }
  counting = false;
}

TEST(AudioPath, RendersAndHandlesMidiWithoutAllocating) {
  for (const int os : {1, 2}) {
    EngineHandle h(48000.0f, 512, os);
    allocations = 0;
    audio_work(h, os);
    EXPECT_EQ(allocations.load(), 0) << "oversampling " << os;
  }
}

TEST(AudioPath, TheCounterSeesAnAllocation) {
  static float* volatile sink = nullptr;  // keeps the pair from being elided
  counting = true;
  sink = new float[4];
  counting = false;
  delete[] sink;
  EXPECT_GE(allocations.load(), 1);
}

}  // namespace
