// The formulas of the five wave-form types. Each writes one segment s[0 … n−1], one
// complete copy of the form scaled by its gain; the segments follow each other in the table.
#pragma once

#include <cstdint>

#include "tone/simd_path.h"
#include "tone/wave_gain.h"

struct Form;

// Writes segment s of n samples for form, each sample scaled by the form's gain as g says
// and the ones in g's range seen by its extremes; len is the whole table's length ("Sin-X"
// measures its step width on it). Returns false, the extremes left as they were, when the
// segment contributes nothing (the caller silences it): a type outside 1 to 5, a "Rect" or
// "Rect2" whose parameters sum to 0, a "Sin-N" with a negative count. Sines and cosines
// are taken on path.
// step_sines, when not null, holds the segment's "Sin-X" step sines, taken beforehand.
bool render_segment(const Form& form, int32_t n, int32_t len, float* s, SimdPath path, const SegmentGain& g,
                    const float* step_sines = nullptr);

// "Sin-X" takes one sine per step, about twenty a table: too few to fill the sine lanes on
// their own, so a builder may lay out the steps of all its tables and take their sines in
// one run. The number of steps of a segment of n samples in a table of len (0 when the form
// takes no step sines: another type, or a plain sine), their arguments written to v unless
// it is null.
int32_t sin_x_steps(const Form& form, int32_t n, int32_t len, float* v);
