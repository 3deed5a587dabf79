// Biquad design (high-pass and low-pass of the Audio EQ Cookbook) into one coefficient set
// of a Filter, normalised by a0, with the clamps written back into freq and q.
#pragma once

#include <cstdint>

struct Filter;

// Every set it writes has its poles strictly inside the unit circle: a set whose rounding
// puts them on or beyond it is designed again, in double precision, at the lowest corner
// whose rounded set single precision holds faithfully.
void design_filter(Filter& f, float rate, int32_t set);
// Whether a coefficient set's poles lie strictly inside the unit circle.
bool filter_set_stable(const Filter& f, int32_t set);
