#pragma once

#include <cstdint>

namespace platform::terminal {

// The standard 16-colour text palette as 0xRRGGBB: 0 black, 1 blue 0000AA, 7 light grey
// AAAAAA, 9 light blue 5555FF, 15 white, and so on.
std::uint32_t paletteRgb(int colour);

// The nearest colour of the xterm 256-colour cube and grey ramp (16 to 255). The first 16
// are left out because terminals let their users theme them.
int nearestOf256(std::uint32_t rgb);

// The ANSI colour number (0 to 15) that conventionally shows a palette colour; ANSI orders
// red before blue, the text palette blue before red.
int ansiColour(int colour);

}  // namespace platform::terminal
