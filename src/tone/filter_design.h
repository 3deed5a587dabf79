// Biquad design (high-pass and low-pass of the Audio EQ Cookbook) into one coefficient set
// of a Filter, normalised by a0, with the clamps written back into freq and q.
#pragma once

#include <cstdint>

struct Filter;

void design_filter(Filter& f, float rate, int32_t set);
