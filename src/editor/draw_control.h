// Draws one entry of the control list into the painter's surface, by its type.
#pragma once

struct Painter;
struct Control;

// An entry whose type is not 1 to 11 draws nothing.
void draw_control(Painter& p, const Control& c);
