#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/text_mode/font.h"

using platform::text_mode::Glyph;
using platform::text_mode::glyph;

namespace {

int litPixels(const Glyph& g) {
    return std::accumulate(g.begin(), g.end(), 0, [](int n, std::uint8_t line) { return n + std::popcount(line); });
}

}  // namespace

TEST(GlyphTable, EveryPrintableCharacterHasPixelsAndTheBlankHasNone) {
    EXPECT_EQ(litPixels(glyph(' ')), 0);
    EXPECT_EQ(litPixels(glyph(0)), 0);
    for (int c = 33; c <= 126; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(litPixels(glyph(static_cast<unsigned char>(c))), 4);  // the full stop has four
    }
}

TEST(GlyphTable, CharactersSitAtTheirCodePage437Places) {
    // Shapes that only the right character has, whatever the font's own order.
    const Glyph& fullBlock = glyph(0xDB);
    EXPECT_TRUE(std::all_of(fullBlock.begin(), fullBlock.end(), [](std::uint8_t l) { return l == 0xFF; }));
    const Glyph& horizontal = glyph(0xC4);  // box drawing light horizontal: one or two full lines
    EXPECT_TRUE(std::any_of(horizontal.begin(), horizontal.end(), [](std::uint8_t l) { return l == 0xFF; }));
    EXPECT_EQ(litPixels(horizontal) % 8, 0);
    const Glyph& vertical = glyph(0xB3);  // light vertical: the same line top to bottom
    EXPECT_TRUE(std::all_of(vertical.begin(), vertical.end(), [&](std::uint8_t l) { return l == vertical[0] && l != 0; }));
    const Glyph& upperHalf = glyph(0xDF);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(upperHalf[static_cast<std::size_t>(y)], y < 8 ? 0xFF : 0x00) << y;
    // Upper and lower case differ, and the digits are not letters.
    EXPECT_NE(glyph('A'), glyph('a'));
    EXPECT_NE(glyph('0'), glyph('O'));
    // Text-mode fonts leave the top and bottom lines of a capital blank.
    EXPECT_EQ(glyph('E')[0], 0);
    EXPECT_EQ(glyph('E')[15], 0);
}
