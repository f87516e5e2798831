#include <gtest/gtest.h>

#include <stdlib.h>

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

// A bright border on eight colours is its dark self unless that is the screen's own colour:
// then the nearest other, a tie going to the lighter.
TEST(Palette, EightColourBorderStaysVisibleAgainstTheScreen) {
    struct Case {
        int border, background, shown;
    };
    const Case cases[] = {
        {9, 1, 7},   // light blue around blue: light grey (cyan, magenta and grey are as near)
        {9, 0, 1},   // light blue around black: blue
        {1, 1, 1},   // the same colour as the screen's is the game's own choice
        {15, 7, 3},  // white around light grey: cyan, lighter than magenta
        {12, 4, 6},  // light red around red: brown
        {14, 6, 7},  // yellow around brown: light grey
        {4, 1, 4},   // a dark border is itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.border << " around " << c.background);
        EXPECT_EQ(eightColourBorder(c.border, c.background), c.shown);
    }
}

TEST(Palette, NoColourIsAskedForByAnyValueButTheEmptyOne) {
    struct Case {
        const char* value;  // null: unset
        bool asked;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", true}, {"no", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            ::setenv("NO_COLOR", c.value, 1);
        } else {
            ::unsetenv("NO_COLOR");
        }
        EXPECT_EQ(noColourAsked(), c.asked);
    }
    ::unsetenv("NO_COLOR");
}
