#pragma once

#include <cstdint>

#include "media/text_mode/palette.h"

namespace front_ends::terminal {

// The text palette itself is the text mode's; what follows maps it onto terminals.
using media::text_mode::paletteRgb;

// The nearest colour of the xterm 256-colour cube and grey ramp (16 to 255). The first 16
// are left out because terminals let their users theme them.
int nearestOf256(std::uint32_t rgb);

// The ANSI colour number (0 to 15) that conventionally shows a palette colour; ANSI orders
// red before blue, the text palette blue before red.
int ansiColour(int colour);

}  // namespace front_ends::terminal
