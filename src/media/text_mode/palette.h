#pragma once

#include <array>
#include <cstdint>

namespace media::text_mode {

// The standard 16-colour text palette as 0xRRGGBB: 0 black, 1 blue 0000AA, 6 brown AA5500,
// 7 light grey AAAAAA, 9 light blue 5555FF, 15 white, and so on.
constexpr std::array<std::uint32_t, 16> textPalette{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A colour number's RGB; the blink bit (16) and anything above 15 are ignored.
constexpr std::uint32_t paletteRgb(int colour) { return textPalette[static_cast<std::size_t>(colour & 15)]; }

}  // namespace media::text_mode
