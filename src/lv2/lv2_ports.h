// The LV2 ports: one control input per parameter (port k is parameter k, normalised 0…1),
// then the MIDI input, the two audio outputs and the host's free-wheeling flag. The symbols and names say what each
// control does; the three selectors list their choices as scale points.
#pragma once

#include <cstdint>

inline constexpr uint32_t kLv2ParamPorts = 42;
inline constexpr uint32_t kLv2MidiPort = 42;
inline constexpr uint32_t kLv2OutLeft = 43;
inline constexpr uint32_t kLv2OutRight = 44;
// The host's lv2:freeWheeling flag: 1 while it renders as fast as it can (offline).
inline constexpr uint32_t kLv2FreewheelPort = 45;
inline constexpr uint32_t kLv2PortCount = 46;

struct Lv2Choice {
  float value;  // the normalised value that selects it
  const char* label;
};

struct Lv2ParamPort {
  const char* symbol;
  const char* name;
  const Lv2Choice* choices;  // null for a continuous control
  int32_t choice_count;
};

// The control port of parameter index (0 … kLv2ParamPorts − 1).
const Lv2ParamPort& lv2_param_port(uint32_t index);
