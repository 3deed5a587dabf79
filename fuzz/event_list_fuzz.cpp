// libFuzzer target for the host's event lists and block calls: any sequence of event lists
// (MIDI and other event types, null entries, any deltas) interleaved with blocks of any
// frame count, block-size changes, rate changes and suspends must render without a fault,
// keep every sample finite and bounded, leave every filter stable, and write nothing for a
// block of no frames.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_host.h"

namespace {

// Reads the input front to back; past its end every read gives zeros.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t u8() { return at < size ? data[at++] : 0; }
  int16_t s16() {
    const uint16_t lo = u8();
    const uint16_t hi = u8();
    return static_cast<int16_t>(lo | (hi << 8));
  }
};

// A few values of interest besides the small ones the input spells out directly.
int32_t pick_int(Reader& r) {
  const uint8_t how = r.u8();
  switch (how % 8) {
    case 0: return std::numeric_limits<int32_t>::min();
    case 1: return std::numeric_limits<int32_t>::max();
    case 2: return -1;
    case 3: return 0;
    default: return r.s16();
  }
}

// One list of events as a host lays it out: MIDI events, events of other types, and null
// entries, each record (delta, status, data 1, data 2, type) taken from the input.
struct ScriptedEvents {
  std::vector<VstMidiEvent> midi;
  std::vector<VstEvent> other;
  std::vector<VstEvent*> pointers;
  std::vector<unsigned char> storage;

  VstEvents* build(Reader& r) {
    const uint8_t head = r.u8();
    const size_t count = head & 0x3F;
    midi.assign(count, VstMidiEvent{});
    other.assign(count, VstEvent{});
    pointers.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t type_byte = r.u8();
      const int32_t delta = (type_byte & 0x80) ? pick_int(r) : r.s16();
      const uint8_t status = r.u8(), d1 = r.u8(), d2 = r.u8();
      switch (type_byte & 0x07) {
        case 0: pointers[i] = nullptr; break;
        case 1: case 2: case 3: case 4: {
          VstMidiEvent& m = midi[i];
          m.type = kVstMidiType;
          m.byteSize = sizeof m;
          m.deltaFrames = delta;
          m.flags = (type_byte & 0x40) ? kVstMidiEventIsRealtime : 0;
          m.midiData[0] = static_cast<char>(status);
          m.midiData[1] = static_cast<char>(d1);
          m.midiData[2] = static_cast<char>(d2);
          m.midiData[3] = static_cast<char>(type_byte);
          pointers[i] = reinterpret_cast<VstEvent*>(&m);
          break;
        }
        default: {
          // Not MIDI: audio, video, parameter, trigger, sysex or an unknown type, sized as
          // a plain event.
          VstEvent& o = other[i];
          o.type = (type_byte & 0x08) ? static_cast<VstInt32>(status) - 128 : kVstAudioType + (status % 5);
          o.byteSize = sizeof o;
          o.deltaFrames = delta;
          o.data[0] = static_cast<char>(d1);
          o.data[1] = static_cast<char>(d2);
          pointers[i] = &o;
          break;
        }
      }
    }
    storage.assign(offsetof(VstEvents, events) + sizeof(VstEvent*) * (count + 2), 0);
    auto* ev = reinterpret_cast<VstEvents*>(storage.data());
    // A claimed count of zero or below must make the plug-in read no entry at all.
    ev->numEvents = (head & 0x40) ? -static_cast<VstInt32>(count) : static_cast<VstInt32>(count);
    auto* slots = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < count; ++i) slots[i] = pointers[i];
    return ev;
  }
};

// A preparation, a program change or a wave parameter builds tables as long as the host
// rate is high (at 768 kHz, 768 times longer than at the start rate of 1 kHz), so the rates
// an input may move to are chosen by a hash of the whole input: most inputs keep to the
// start rate and the values no host should send (refused at no cost); one in sixteen may
// also take the low rates, one in sixty-four the common ones, and one in two hundred and
// fifty-six the high ones (where the engine runs above 300 kHz at x2 and single
// precision cannot hold the output high-pass's corner; the three rates whose filters sat on
// or beyond the unit circle come twice as often there). A mutation of an input that found
// something at a high rate then rarely keeps the rate, so the dear rates take a small,
// steady share of the time, and an input still replays from its bytes alone.
enum class RateClass { start, low, common, high };

RateClass rate_class(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;  // FNV-1a, whose low bits see only the bytes' low bits ...
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  h ^= h >> 16;  // ... so every bit is mixed into them before the remainders are taken
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  if (h % 256 == 0) return RateClass::high;
  if (h % 64 == 0) return RateClass::common;
  return h % 16 == 0 ? RateClass::low : RateClass::start;
}

template <size_t N>
float one_of(const float (&rates)[N], uint8_t b) {
  return rates[b % N];
}

float pick_rate(uint8_t b, RateClass c) {
  static constexpr float refused[] = {1000.0f, 0.0f, -1.0f, 999.0f, 768001.0f, 1e30f, -1e30f,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity()};
  static constexpr float low[] = {2000.0f, 4000.0f, 8000.0f, 11025.0f};
  static constexpr float common[] = {16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 44100.0f};
  static constexpr float high[] = {176400.0f, 192000.0f, 352800.0f, 384000.0f, 768000.0f, 176400.0f, 352800.0f, 384000.0f};
  const uint8_t at = static_cast<uint8_t>(b >> 1);
  if (b & 1) return one_of(refused, at);
  switch (c) {
    case RateClass::high: return one_of(high, at);
    case RateClass::common: return one_of(common, at);
    case RateClass::low: return one_of(low, at);
    default: return one_of(refused, at);
  }
}

// What an input may spend on table builds, in builds at 1 kHz: a change that rebuilds
// tables at the current host rate costs that rate in kilohertz, and one that would pass the
// budget is left out. Each input's running time stays bounded whatever its rate.
struct BuildBudget {
  float left = 1200.0f;
  bool spend(const AEffect* e) {
    const auto* object = static_cast<const zinVst*>(static_cast<const AudioEffect*>(e->object));
    const float cost = std::max(1.0f, synth_editor_model(object->synth)->sample_rate * 0.001f);
    if (!(cost <= left)) return false;
    left -= cost;
    return true;
  }
};

// A block of frames; for no frames or fewer the plug-in must leave the buffers alone.
void block(AEffect* e, int32_t frames) {
  if (frames > 0) {
    fuzz::render(e, frames);
    return;
  }
  float left[16], right[16];
  for (int i = 0; i < 16; ++i) left[i] = right[i] = -7.0f;
  float* out[2] = {left, right};
  e->processReplacing(e, nullptr, out, frames);
  for (int i = 0; i < 16; ++i)
    if (left[i] != -7.0f || right[i] != -7.0f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AEffect* e = fuzz::fresh(fuzz::kAllChannels);
  Reader r{data, size};
  ScriptedEvents list;
  const RateClass rates = rate_class(data, size);
  BuildBudget budget;
  int steps = 0;
  // Each of these prepares the engine again or rebuilds wave tables: a few per input.
  int rate_changes = 0;
  int size_changes = 0;
  int program_changes = 0;
  int parameter_changes = 0;
  // A step count bound keeps each input's running time in proportion to its length.
  while (r.more() && steps++ < 128) {
    const uint8_t op = r.u8();
    switch (op % 8) {
      case 0: case 1: case 2:
        fuzz::dispatch(e, effProcessEvents, 0, 0, list.build(r));
        break;
      case 3: case 4: {
        // Frame counts up to two blocks of the start size, and 0 and negative ones.
        int32_t frames = (op & 0x80) ? pick_int(r) : r.s16();
        if (frames > 0) frames %= 2 * fuzz::kStartBlock + 1;
        block(e, frames);
        break;
      }
      case 5: {
        int32_t frames = pick_int(r);
        // Up to 16 blocks of the start size, so large blocks are cut at the block size; each
        // change clears buffers of twice the size, so the sizes stay far below the largest.
        if (frames > 0) frames %= 16 * fuzz::kStartBlock + 1;
        if (size_changes++ < 4 && budget.spend(e)) fuzz::dispatch(e, effSetBlockSize, 0, frames);
        break;
      }
      case 6: {
        const float rate = pick_rate(r.u8(), rates);
        if (rate_changes++ < 2) {
          // The new rate's builds are paid at that rate.
          const float cost = rate > 1000.0f && rate <= 768000.0f ? rate * 0.001f : 1.0f;
          if (cost <= budget.left) {
            budget.left -= cost;
            fuzz::dispatch(e, effSetSampleRate, 0, 0, nullptr, rate);
          }
        }
        break;
      }
      case 7: {
        const uint8_t what = r.u8();
        if (what % 3 == 0) fuzz::dispatch(e, effMainsChanged, 0, what & 0x10 ? 1 : 0);
        else if (what % 3 == 1) {
          if (program_changes++ < 4 && budget.spend(e)) fuzz::dispatch(e, effSetProgram, 0, (what >> 2) % 40);
        } else {
          const float value = static_cast<float>(r.u8()) / 255.0f;
          if (parameter_changes++ < 16 && budget.spend(e)) e->setParameter(e, (what >> 2) % 42, value);
        }
        break;
      }
    }
  }
  // Whatever state the steps left, a resumed plug-in still plays.
  fuzz::dispatch(e, effMainsChanged, 0, 1);
  fuzz::play(e);
  return 0;
}
