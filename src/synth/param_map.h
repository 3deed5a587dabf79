// The 42 automatable parameters: normalised values 0…1 onto fields of the current patch and
// back, with display texts, host names and labels.
#pragma once

#include <cstdint>

struct SynthEngine;
struct Patch;
struct NameTable;

inline constexpr int kParamCount = 42;
// Room get_param may fill with a display text, terminator included.
inline constexpr int kParamTextLen = 44;

// A host value held to 0…1, NaN as 0: values from outside would otherwise reach formulas
// that convert them to integers.
inline float hold_unit(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // NaN and negatives
  return v <= 1.0f ? v : 1.0f;
}

// The caller is the engine's only user meanwhile (the control side's engine, the control lock).
void set_param(SynthEngine& e, int32_t index, float v);
// The same without the change propagation: returns the flags the caller must recompute.
int32_t set_param_fields(SynthEngine& e, int32_t index, float v);
// Writes the display text (kParamTextLen bytes of room) and returns the normalised value.
float get_param(const SynthEngine& e, int32_t index, char* text);
// Effect name, vendor, product and the parameters' names and labels.
const NameTable& synth_names();
