#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "media/text_mode/font.h"

using media::text_mode::Glyph;
using media::text_mode::glyph;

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
    EXPECT_TRUE(
        std::all_of(vertical.begin(), vertical.end(), [&](std::uint8_t l) { return l == vertical[0] && l != 0; }));
    // The upper half is the text mode's seven lines, the lower half the other nine.
    const Glyph& upperHalf = glyph(0xDF);
    const Glyph& lowerHalf = glyph(0xDC);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(upperHalf[static_cast<std::size_t>(y)], y < 7 ? 0xFF : 0x00) << y;
        EXPECT_EQ(lowerHalf[static_cast<std::size_t>(y)], y < 7 ? 0x00 : 0xFF) << y;
    }
    // Upper and lower case differ, and the digits are not letters.
    EXPECT_NE(glyph('A'), glyph('a'));
    EXPECT_NE(glyph('0'), glyph('O'));
    // Text-mode fonts leave the top and bottom lines of a capital blank.
    EXPECT_EQ(glyph('E')[0], 0);
    EXPECT_EQ(glyph('E')[15], 0);
}

TEST(GlyphTable, TheWholeCodePageHasInkAndNoTwoAreAlike) {
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        const bool blank = a == 0x00 || a == 0x20 || a == 0xFF;
        EXPECT_EQ(litPixels(glyph(static_cast<unsigned char>(a))) == 0, blank);
        for (int b = a + 1; b < 256 && !blank; ++b) {
            EXPECT_NE(glyph(static_cast<unsigned char>(a)), glyph(static_cast<unsigned char>(b))) << b;
        }
    }
}

TEST(GlyphTable, ShapesTheFontLacksAreTheTextModesOwn) {
    // Lines repeat a row: `rows` gives the first lines, `rest` the line that fills the others.
    struct Case {
        int code;
        const char* name;
        std::vector<std::uint8_t> rows;
        std::uint8_t rest;
    };
    const Case cases[] = {
        // Double box lines: scan lines 5 and 7, columns 2-3 and 5-6; each line stops at the
        // first crossing line on its side, goes through where the opposite arm goes on.
        {0xCD, "double horizontal", {0, 0, 0, 0, 0, 0xFF, 0, 0xFF}, 0x00},
        {0xBA, "double vertical", {0x36}, 0x36},
        {0xC9, "double down and right", {0, 0, 0, 0, 0, 0x3F, 0x30, 0x37}, 0x36},
        {0xBB, "double down and left", {0, 0, 0, 0, 0, 0xFE, 0x06, 0xF6}, 0x36},
        {0xC8, "double up and right", {0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x3F}, 0x00},
        {0xBC, "double up and left", {0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xFE}, 0x00},
        {0xCE, "double cross", {0x36, 0x36, 0x36, 0x36, 0x36, 0xF7, 0x00, 0xF7}, 0x36},
        {0xCB, "double down and horizontal", {0, 0, 0, 0, 0, 0xFF, 0x00, 0xF7}, 0x36},
        {0xCC, "double vertical and right", {0x36, 0x36, 0x36, 0x36, 0x36, 0x37, 0x30, 0x37}, 0x36},
        {0xB9, "double vertical and left", {0x36, 0x36, 0x36, 0x36, 0x36, 0xF6, 0x06, 0xF6}, 0x36},
        // Mixed: a single line crossing a double one goes through where it goes on, and stops
        // at the first double line where it does not.
        {0xD8, "vertical single, horizontal double", {0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x18, 0xFF}, 0x18},
        {0xD7, "vertical double, horizontal single", {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0xFF}, 0x36},
        {0xCF, "up single, horizontal double", {0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x00, 0xFF}, 0x00},
        {0xD2, "down double, horizontal single", {0, 0, 0, 0, 0, 0, 0, 0xFF}, 0x36},
        {0xB6, "vertical double, left single", {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0xF6}, 0x36},
        {0xB5, "vertical single, left double", {0x18, 0x18, 0x18, 0x18, 0x18, 0xF8, 0x18, 0xF8}, 0x18},
        {0xB7, "down double, left single", {0, 0, 0, 0, 0, 0, 0, 0xFE}, 0x36},
        {0xB8, "down single, left double", {0, 0, 0, 0, 0, 0xF8, 0x18, 0xF8}, 0x18},
        {0xD5, "down single, right double", {0, 0, 0, 0, 0, 0x1F, 0x18, 0x1F}, 0x18},
        {0xD3, "up double, right single", {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x3F}, 0x00},
        // Triangles, which the font draws as arrows.
        {0x1E, "up triangle", {0, 0, 0, 0, 0x10, 0x38, 0x38, 0x7C, 0x7C, 0xFE, 0xFE}, 0x00},
        {0x1F, "down triangle", {0, 0, 0, 0, 0xFE, 0xFE, 0x7C, 0x7C, 0x38, 0x38, 0x10}, 0x00},
        {0x10, "right triangle", {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0}, 0x00},
        {0x11, "left triangle", {0, 0x06, 0x0E, 0x1E, 0x3E, 0x7E, 0xFE, 0x7E, 0x3E, 0x1E, 0x0E, 0x06}, 0x00},
        // Control pictures: the inverse bullet and circle, the faces, the arrows made whole.
        {0x08, "inverse bullet", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE7, 0xC3, 0xC3, 0xE7}, 0xFF},
        {0x09, "circle", {0, 0, 0, 0, 0, 0x3C, 0x66, 0x42, 0x42, 0x66, 0x3C}, 0x00},
        {0x0A, "inverse circle", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3, 0x99, 0xBD, 0xBD, 0x99, 0xC3}, 0xFF},
        {0x01, "face", {0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E}, 0x00},
        {0x02, "filled face", {0, 0, 0x7E, 0xFF, 0xDB, 0xFF, 0xFF, 0xC3, 0xE7, 0xFF, 0xFF, 0x7E}, 0x00},
        {0x12, "up-down arrow", {0, 0, 0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18}, 0x00},
        {0x17, "up-down arrow with base", {0, 0, 0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x7E}, 0x00},
        {0x16, "black rectangle", {0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE}, 0x00},
        {0x1C, "right angle", {0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xFE}, 0x00},
        {0x7F, "house", {0, 0, 0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE}, 0x00},
        // The shades in the text mode's phase.
        {0xB0,
         "light shade",
         {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
         0},
        {0xB1,
         "medium shade",
         {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
         0},
        {0xB2,
         "dark shade",
         {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.name);
        const Glyph& g = glyph(static_cast<unsigned char>(c.code));
        for (std::size_t y = 0; y < 16; ++y) {
            EXPECT_EQ(g[y], y < c.rows.size() ? c.rows[y] : c.rest) << "line " << y;
        }
    }
}
