// A list of MIDI events in the layout hosts pass, for the framework's tests and the fuzz
// targets that drive a plug-in object directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vst2/vst2.h"

// Owns a list of MIDI events in the layout hosts pass.
struct EventList {
  std::vector<VstMidiEvent> events;
  std::vector<VstEvent*> pointers;
  std::vector<unsigned char> storage;

  void add(int32_t delta, int status, int d1, int d2) {
    VstMidiEvent m{};
    m.type = kVstMidiType;
    m.byteSize = sizeof m;
    m.deltaFrames = delta;
    m.midiData[0] = static_cast<char>(status);
    m.midiData[1] = static_cast<char>(d1);
    m.midiData[2] = static_cast<char>(d2);
    events.push_back(m);
  }
  // The VstEvents header followed by one pointer per event (or the given pointers).
  VstEvents* list() {
    pointers.clear();
    for (VstMidiEvent& m : events) pointers.push_back(reinterpret_cast<VstEvent*>(&m));
    return list_of(pointers);
  }
  VstEvents* list_of(const std::vector<VstEvent*>& ptrs) {
    storage.assign(offsetof(VstEvents, events) + sizeof(VstEvent*) * (ptrs.size() + 2), 0);
    auto* ev = reinterpret_cast<VstEvents*>(storage.data());
    ev->numEvents = static_cast<VstInt32>(ptrs.size());
    // The list's array is declared with two entries and runs on past them in these bytes.
    auto* slots = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < ptrs.size(); ++i) slots[i] = ptrs[i];
    return ev;
  }
};
