#pragma once

#include <cstdint>

#include "console/screen.h"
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

// The palette colour (0 to 7) a terminal of eight colours shows a border of `border` in,
// around a screen whose background is mostly `background`: the border's own dark self
// (bright is bold, which a background cannot be), unless that is the screen's own colour
// where the two differ (light blue around blue): then the nearest of the other seven, a tie
// going to the lighter, so that the border stays visible.
int eightColourBorder(int border, int background);

// The background most of the screen's first `rows` rows is in (a tie to the lower colour).
int mostOfTheBackground(const console::Screen& screen, int rows);

// NO_COLOR is set to anything but the empty string: the user wants no colour at all, as on
// a monochrome terminal (no-color.org).
bool noColourAsked();

}  // namespace front_ends::terminal
