// Correctly rounded transcendental functions of the synth's own, so that tables,
// coefficients and curves come out bit-identical on every system: the C libraries differ
// in the last bit of sinf, cosf and atanf, and one bit in a wave table grows to about 1e-3
// at the output. Each is evaluated in double precision by the same code on every system and
// rounded once. The double versions serve the places where the design asks for double.
#pragma once

float exact_sinf(float x);
float exact_cosf(float x);
float exact_atanf(float x);
float exact_exp2f(float x);
double exact_sin(double x);
double exact_cos(double x);
