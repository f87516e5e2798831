#include <gtest/gtest.h>

#include "front_ends/terminal/palette.h"

using namespace front_ends::terminal;

TEST(Palette, StandardTextColoursAndTheirNearest256) {
    struct Case {
        int colour;
        std::uint32_t rgb;
        int nearest;  // in the xterm cube or grey ramp
    };
    const Case cases[] = {
        {0, 0x000000, 16},   {1, 0x0000AA, 19},  {7, 0xAAAAAA, 248}, {9, 0x5555FF, 63},
        {15, 0xFFFFFF, 231}, {6, 0xAA5500, 130}, {8, 0x555555, 240}, {14, 0xFFFF55, 227},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(paletteRgb(c.colour), c.rgb);
        EXPECT_EQ(nearestOf256(c.rgb), c.nearest);
    }
}

TEST(Palette, AnsiNumbersSwapBlueAndRedAndKeepBrightness) {
    struct Case {
        int colour, ansi;
    };
    const Case cases[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 5}, {6, 3}, {7, 7}, {9, 12}, {12, 9}, {15, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(ansiColour(c.colour), c.ansi);
    }
}
