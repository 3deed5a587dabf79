// libFuzzer target for the host's event lists and block calls: any sequence of event lists
// (MIDI and other event types, null entries, any deltas) interleaved with blocks of any
// frame count, block-size changes, rate changes and suspends must render without a fault,
// keep every sample finite and bounded, leave every filter stable, and write nothing for a
// block of no frames.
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

// Rates at or below 32 kHz and values no host should send, from most bytes; the common
// rates and the high ones (where the engine runs above 300 kHz at x2) from the last eight.
// A preparation builds tables as long as the rate is high, so the high rates come rarely
// enough to leave most of the time to everything else.
float pick_rate(uint8_t b) {
  static constexpr float low[] = {1000.0f, 2000.0f,  4000.0f,  8000.0f,  11025.0f, 16000.0f,
                                  22050.0f, 32000.0f, 0.0f,     -1.0f,    999.0f,   768001.0f,
                                  1e30f,    std::numeric_limits<float>::quiet_NaN()};
  static constexpr float high[] = {44100.0f, 48000.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f, 768000.0f};
  return b >= 248 ? high[b - 248] : low[b % (sizeof low / sizeof low[0])];
}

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
  AEffect* e = fuzz::fresh();
  Reader r{data, size};
  ScriptedEvents list;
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
        if (frames > 0) frames %= 513;
        block(e, frames);
        break;
      }
      case 5: {
        int32_t frames = pick_int(r);
        if (frames > 0) frames %= 8193;  // large blocks are cut at the block size
        if (size_changes++ < 4) fuzz::dispatch(e, effSetBlockSize, 0, frames);
        break;
      }
      case 6: {
        if (rate_changes++ < 2) fuzz::dispatch(e, effSetSampleRate, 0, 0, nullptr, pick_rate(r.u8()));
        break;
      }
      case 7: {
        const uint8_t what = r.u8();
        if (what % 3 == 0) fuzz::dispatch(e, effMainsChanged, 0, what & 0x10 ? 1 : 0);
        else if (what % 3 == 1 && program_changes++ < 4) fuzz::dispatch(e, effSetProgram, 0, (what >> 2) % 40);
        else if (what % 3 == 2) {
          const float value = static_cast<float>(r.u8()) / 255.0f;
          if (parameter_changes++ < 16) e->setParameter(e, (what >> 2) % 42, value);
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
