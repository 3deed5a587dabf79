// The panel's palette (GDI colours 0x00BBGGRR): the face and ink pairs of its controls, and
// the faces of the envelope selectors. The layout, the live-knob colouring and the envelope
// selection all paint with these.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRedFace = 0x5555FF, kRedInk = 0x080855;
inline constexpr uint32_t kOliveFace = 0xAAAA55, kOliveInk = 0x084408;
inline constexpr uint32_t kBlueFace = 0xFF5555, kBlueInk = 0x550808;
inline constexpr uint32_t kGreyFace = 0xBBBBBB, kGreyInk = 0x333333;
// The selected envelope's button wears the red face, the others this one.
inline constexpr uint32_t kEnvUnselected = 0xAAAACC;
