// Every request the plug-in serves on the audio thread (the thread that calls
// processReplacing) of a host that renders offline, where the change is made at once: state loads and saves, parameter reads,
// texts and changes, program changes and names. The host may call any of them between two
// blocks of its process callback, so each, and the next block that takes its change, must
// find room made at construction or preparation rather than allocate or free it. The real
// synth stands behind the plug-in here, not the framework tests' recording engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "framework/zin_vst.h"
#include "patch/patch.h"

namespace {

VstIntPtr quiet_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// A host playing live: its process thread renders in real time.
VstIntPtr live_host(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (opcode == audioMasterGetCurrentProcessLevel) return kVstProcessLevelRealtime;
  return quiet_host(e, opcode, index, value, ptr, opt);
}

constexpr int32_t kFrames = 64;
constexpr int kCalls = 40;
constexpr uint32_t kParams = 42;

uint32_t next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

struct Bytes {
  std::vector<unsigned char> data;
  VstIntPtr size() const { return static_cast<VstIntPtr>(data.size()); }
  void* ptr() { return data.data(); }
};

// One plug-in at 48 kHz, 64 frames, prepared with the current program at x1 so that a load
// bringing in x2 programs needs the larger room of the audio thread's builds.
class AudioThreadAlloc : public ::testing::Test {
 public:
  void start(audioMasterCallback host = quiet_host) {
    plugin.reset(new zinVst(host, nullptr));
    effect = plugin->getAeffect();
    effect->setParameter(effect, kRateMode, 0.1f);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, kFrames);
    dispatch(effMainsChanged, 0, 1);
    bank = chunk(false);
    render();  // this thread is now the audio thread
    unsigned char on[] = {0x90, 60, 100};
    send(on);
    render();
  }
  VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  void render() { effect->processReplacing(effect, nullptr, outs, kFrames); }
  void send(const unsigned char (&bytes)[3]) {
    VstMidiEvent ev{};
    ev.type = kVstMidiType;
    ev.byteSize = sizeof ev;
    std::memcpy(ev.midiData, bytes, 3);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&ev);
    dispatch(effProcessEvents, 0, 0, &list);
  }
  Bytes chunk(bool preset) {
    void* data = nullptr;
    const VstIntPtr n = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    const auto* p = static_cast<const unsigned char*>(data);
    return Bytes{n > 0 ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>{}};
  }
  // Whether the state handed out now starts with the first n bytes of b.
  bool holds(bool preset, const Bytes& b, VstIntPtr n) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    return size >= n && std::memcmp(data, b.data.data(), static_cast<size_t>(n)) == 0;
  }
  // Changes another thread made between two blocks: the next block takes them in.
  void changes_wait(uint32_t& seed) {
    const auto p = static_cast<VstInt32>(next(seed) % kParams);
    const auto program = static_cast<VstIntPtr>(1 + next(seed) % 32);
    const float mode = static_cast<float>(next(seed) % 2);
    std::thread other([&] {
      effect->setParameter(effect, p, 0.3f);
      dispatch(effSetProgram, 0, program);
      effect->setParameter(effect, kRateMode, mode);
    });
    other.join();
  }
  // Record r of the bank as a preset chunk.
  Bytes record(int r) const {
    const unsigned char* p = bank.data.data() + static_cast<size_t>(r) * kPatchSize;
    return Bytes{std::vector<unsigned char>(p, p + kPatchSize)};
  }

  static constexpr VstInt32 kRateMode = 41;
  std::unique_ptr<zinVst> plugin;
  AEffect* effect = nullptr;
  float left[kFrames], right[kFrames];
  float* outs[2] = {left, right};
  Bytes bank;
};

// Bytes of the version, the product tag, the size and its check: any change is refused.
constexpr size_t kHeaderBytes[] = {0, 3, 4, 9, 36, 41};

// Bytes that pass the header check but carry any values at all in the record's fields; the
// rate mode takes each of its values and one it does not know in turn.
void damage(unsigned char* record, uint32_t& seed) {
  Patch p;
  std::memcpy(&p, record, sizeof p);
  const Patch kept = p;
  auto* bytes = reinterpret_cast<unsigned char*>(&p);
  for (size_t i = 0; i < sizeof p; ++i) bytes[i] = static_cast<unsigned char>(next(seed));
  patch_stamp_header(p);
  std::memcpy(p.name, kept.name, sizeof p.name);
  p.oversampling = static_cast<int8_t>(seed % 5 == 4 ? -7 : seed % 5);
  std::memcpy(record, &p, sizeof p);
}

// Each case makes the host's bytes (if any) before the count starts, then makes its request
// and renders the next block while counting.
TEST_F(AudioThreadAlloc, EveryRequestAndTheNextBlockAllocateAndFreeNothing) {
  using Step = std::function<void(AudioThreadAlloc&, int call, uint32_t& seed, Bytes& b)>;
  struct Case {
    const char* name;
    Step prepare;  // may be null
    Step request;
  };
  const Step preset = [](AudioThreadAlloc& t, int call, uint32_t&, Bytes& b) { b = t.record(1 + call % 32); };
  // A load that claims success must have happened: the state handed out next holds its records.
  const Step load_preset = [](AudioThreadAlloc& t, int, uint32_t&, Bytes& b) {
    EXPECT_EQ(t.dispatch(effSetChunk, 1, b.size(), b.ptr()), b.size());
    EXPECT_TRUE(t.holds(true, b, kPatchSize));
  };
  const Step refuse_preset = [](AudioThreadAlloc& t, int, uint32_t&, Bytes& b) {
    EXPECT_EQ(t.dispatch(effSetChunk, 1, b.size(), b.ptr()), 0);
  };
  const Step load_bank = [](AudioThreadAlloc& t, int, uint32_t&, Bytes& b) {
    EXPECT_EQ(t.dispatch(effSetChunk, 0, b.size(), b.ptr()), b.size());
    EXPECT_TRUE(t.holds(false, b, std::min<VstIntPtr>(b.size() / kPatchSize, kBankSlots) * kPatchSize));
  };
  const Case cases[] = {
      {"preset chunk, valid", preset, load_preset},
      {"preset chunk, refused header",
       [&](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes& b) {
         preset(t, call, seed, b);
         b.data[kHeaderBytes[call % 6]] ^= 0x40;
       },
       refuse_preset},
      {"preset chunk, too short",
       [&](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes& b) {
         preset(t, call, seed, b);
         b.data.resize(static_cast<size_t>(call * 7 % kPatchSize));
       },
       refuse_preset},
      {"preset chunk, damaged fields",
       [&](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes& b) {
         preset(t, call, seed, b);
         damage(b.data.data(), seed);
       },
       load_preset},
      {"bank chunk, valid",
       [](AudioThreadAlloc& t, int call, uint32_t&, Bytes& b) {
         // The records move by one each call, so the current record changes every time.
         b = t.bank;
         std::rotate(b.data.begin(), b.data.begin() + (1 + call % 32) * kPatchSize, b.data.end());
       },
       load_bank},
      {"bank chunk, refused header",
       [](AudioThreadAlloc& t, int call, uint32_t&, Bytes& b) {
         b = t.bank;
         b.data[kHeaderBytes[call % 6]] ^= 0x01;
       },
       [](AudioThreadAlloc& t, int, uint32_t&, Bytes& b) {
         EXPECT_EQ(t.dispatch(effSetChunk, 0, b.size(), b.ptr()), 0);
       }},
      {"bank chunk, damaged fields, cut short and overlong",
       [](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes& b) {
         b = t.bank;
         for (int r = 0; r < kBankSlots; ++r) damage(b.data.data() + static_cast<size_t>(r) * kPatchSize, seed);
         const int sizes[] = {kPatchSize + 7, kBankSize - 1, kBankSize, kBankSize + 300};
         b.data.resize(static_cast<size_t>(sizes[call % 4]), 0xA5);
       },
       load_bank},
      {"bank chunk after changes another thread made",
       [](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes& b) {
         t.changes_wait(seed);
         b = t.bank;
         std::rotate(b.data.begin(), b.data.begin() + (1 + call % 32) * kPatchSize, b.data.end());
       },
       load_bank},
      {"preset and bank chunks handed out", nullptr,
       [](AudioThreadAlloc& t, int call, uint32_t&, Bytes&) {
         void* data = nullptr;
         const bool as_preset = call % 2 == 0;
         EXPECT_EQ(t.dispatch(effGetChunk, as_preset ? 1 : 0, 0, &data), as_preset ? kPatchSize : kBankSize);
         EXPECT_NE(data, nullptr);
       }},
      {"parameter values and texts", nullptr,
       [](AudioThreadAlloc& t, int call, uint32_t&, Bytes&) {
         char text[kVstMaxParamStrLen + 1];
         for (VstInt32 p = call % 2; p < t.effect->numParams; p += 2) {
           t.effect->getParameter(t.effect, p);
           t.dispatch(effGetParamDisplay, p, 0, text);
           t.dispatch(effGetParamLabel, p, 0, text);
           t.dispatch(effGetParamName, p, 0, text);
         }
       }},
      {"program names and numbers, and requests answered with nothing", nullptr,
       [](AudioThreadAlloc& t, int call, uint32_t&, Bytes&) {
         char text[kVstMaxProgNameLen + 1] = "renamed";
         t.dispatch(effGetProgramName, 0, 0, text);
         t.dispatch(effGetProgramNameIndexed, call % 33, 0, text);
         t.dispatch(effSetProgramName, 0, 0, text);
         t.dispatch(effStartProcess);
         t.dispatch(effStopProcess);
         EXPECT_GE(t.dispatch(effGetProgram), 0);
       }},
      {"program changes", nullptr,
       [](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes&) {
         t.dispatch(effBeginSetProgram);
         t.dispatch(effSetProgram, 0, call < 2 ? 1 + call : static_cast<VstIntPtr>(next(seed) % 33));
         t.dispatch(effEndSetProgram);
       }},
      {"parameter changes", nullptr,
       [](AudioThreadAlloc& t, int call, uint32_t& seed, Bytes&) {
         const auto p = static_cast<VstInt32>(next(seed) % kParams);
         const float v = call < 2 ? static_cast<float>(call) : static_cast<float>(next(seed)) / 16777216.0f;
         t.effect->setParameter(t.effect, p, v);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    uint32_t seed = 2027u;
    Bytes b;
    allocations = 0;
    releases = 0;
    for (int call = 0; call < kCalls; ++call) {
      if (c.prepare) c.prepare(*this, call, seed, b);
      counting = true;
      c.request(*this, call, seed, b);
      render();
      counting = false;
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
  }
}

// A host playing live: the audio thread's changes go to the control thread, which builds and
// allocates beside it as it may; the audio thread itself, with every request and the block
// after it, allocates and frees nothing.
TEST_F(AudioThreadAlloc, LiveHostsRequestsOnTheAudioThreadAllocateAndFreeNothing) {
  start(live_host);
  uint32_t seed = 2027u;
  std::vector<Bytes> presets, banks;
  for (int call = 0; call < kCalls; ++call) {
    presets.push_back(record(1 + call % 32));
    Bytes b = bank;
    std::rotate(b.data.begin(), b.data.begin() + (1 + call % 32) * kPatchSize, b.data.end());
    banks.push_back(b);
  }
  mark_this_thread(true);
  count_marked_only = true;
  allocations = 0;
  releases = 0;
  for (int call = 0; call < kCalls; ++call) {
    counting = true;
    effect->setParameter(effect, static_cast<VstInt32>(next(seed) % kParams), static_cast<float>(next(seed)) / 16777216.0f);
    dispatch(effSetProgram, 0, static_cast<VstIntPtr>(next(seed) % 33));
    dispatch(effSetChunk, call % 2, presets[call].size(), presets[call].ptr());
    dispatch(effSetChunk, 0, banks[call].size(), banks[call].ptr());
    void* data = nullptr;
    dispatch(effGetChunk, call % 2, 0, &data);
    char text[kVstMaxProgNameLen + 1];
    for (VstInt32 p = 0; p < effect->numParams; ++p) {
      effect->getParameter(effect, p);
      dispatch(effGetParamDisplay, p, 0, text);
    }
    dispatch(effGetProgramNameIndexed, call % 33, 0, text);
    render();
    counting = false;
    // At a live host's pace: the control thread has a block's time, and more, to build.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  count_marked_only = false;
  mark_this_thread(false);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(releases.load(), 0);
}

}  // namespace
