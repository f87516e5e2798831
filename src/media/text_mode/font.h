#pragma once

#include <array>
#include <cstdint>

namespace media::text_mode {

constexpr int glyphWidth = 8;
constexpr int glyphHeight = 16;

// One character's 16 scan lines, top first; the most significant bit is the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyphHeight>;

// The 256 characters of code page 437 in the 8x16 text-mode font, made at build time from a
// Linux console font: its glyph where it has the character's own shape, otherwise drawn by
// the generator's rules in the text mode's shape (the double box lines, the triangles, the
// control pictures the font lacks, the block elements). Only 00, 20 and FF are blank, and
// no two are alike.
extern const std::array<Glyph, 256> glyphTable;

inline const Glyph& glyph(unsigned char code) { return glyphTable[code]; }

}  // namespace media::text_mode
