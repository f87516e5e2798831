#include <gtest/gtest.h>

#include "console/screen.h"
#include "headless.h"
#include "session/session.h"
#include "media/text_mode/font.h"
#include "media/text_mode/pixel_painter.h"
#include "media/text_mode/palette.h"

namespace {

using namespace media::text_mode;
using console::Nanos;
using console::Screen;

constexpr Pixel lightGrey = opaque(0xAAAAAA);
constexpr Pixel blue = opaque(0x0000AA);
constexpr Pixel lightBlue = opaque(0x5555FF);
constexpr Pixel yellow = opaque(0xFFFF55);

constexpr BlinkPhase allShown{true, true};
constexpr BlinkPhase cursorHidden{false, true};
constexpr BlinkPhase blinkingHidden{true, false};

// The title's colours: light grey on blue in a light blue border.
Screen titleColoured() {
    Screen s;
    s.setColors(7, 1, 9);
    s.clear();
    return s;
}

// Whether the cell's pixels are its glyph in `fg` on `bg`, with the ninth column as given.
::testing::AssertionResult drawsGlyph(const PixelPainter& p, int row, int column, unsigned char code, Pixel fg,
                                      Pixel bg, bool ninthFromEighth = false) {
    const Glyph& g = glyph(code);
    for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
            const int bitColumn = x < glyphWidth ? x : (ninthFromEighth ? glyphWidth - 1 : -1);
            const bool lit = bitColumn >= 0 && (g[static_cast<std::size_t>(y)] & (0x80 >> bitColumn));
            const Pixel got = p.at((column - 1) * cellWidth + x, (row - 1) * cellHeight + y);
            if (got != (lit ? fg : bg)) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of the cell is " << std::hex
                                                     << got << ", not " << (lit ? fg : bg);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PixelPainter, TheFirstScreenIsLightGreyOnBlueInALightBlueBorder) {
    // given: the game as far as its first prompt
    const session::Session game;
    const Screen& screen = game.screen();
    ASSERT_EQ(testing_support::trimmedRow(screen, 1), "YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!");

    PixelPainter painter;
    painter.paint(screen, allShown);

    // then: "Y" in row 1, column 1 is the font's, and the rest of the row is coloured alike
    EXPECT_TRUE(drawsGlyph(painter, 1, 1, 'Y', lightGrey, blue));
    EXPECT_TRUE(drawsGlyph(painter, 1, 2, 'O', lightGrey, blue));
    EXPECT_TRUE(drawsGlyph(painter, 1, 80, ' ', lightGrey, blue));
    EXPECT_TRUE(drawsGlyph(painter, 25, 40, ' ', lightGrey, blue));
    EXPECT_EQ(painter.border(), lightBlue);
    EXPECT_EQ(painter.at(719, 399), blue);
}

TEST(PixelPainter, NinthColumnIsBlankExceptForTheLineCharactersC0ToDF) {
    struct Case {
        unsigned char code;
        bool ninthFromEighth;
    };
    const Case cases[] = {
        {'M', false}, {'_', false}, {0xB0, false}, {0xB2, false}, {0xBF, false}, {0xC0, true},
        {0xC4, true}, {0xCD, true}, {0xDB, true},  {0xDF, true},  {0xE0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Screen s = titleColoured();
        s.moveCursor(3, 5);
        s.put(static_cast<char>(c.code));
        PixelPainter painter;
        painter.paint(s, allShown);
        EXPECT_TRUE(drawsGlyph(painter, 3, 5, c.code, lightGrey, blue, c.ninthFromEighth));
    }
    // The full block joins its neighbour with no gap: the ninth column is lit on every line.
    Screen s = titleColoured();
    s.put(static_cast<char>(0xDB));
    PixelPainter painter;
    painter.paint(s, allShown);
    for (int y = 0; y < cellHeight; ++y) EXPECT_EQ(painter.at(8, y), lightGrey) << y;
}

TEST(PixelPainter, UnderlineCursorAfterThePromptOnScanLines13And14) {
    Screen s = titleColoured();
    s.moveCursor(8, 1);
    s.put('>');
    s.setCursorVisible(true);

    struct Case {
        const char* name;
        bool visible;
        BlinkPhase phase;
        bool underline;
    };
    const Case cases[] = {
        {"shown", true, allShown, true},
        {"in the blink's off half", true, cursorHidden, false},
        {"while characters blink off", true, blinkingHidden, true},
        {"hidden cursor", false, allShown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.setCursorVisible(c.visible);
        PixelPainter painter;
        painter.paint(s, c.phase);
        EXPECT_TRUE(drawsGlyph(painter, 8, 1, '>', lightGrey, blue));
        const int left = cellWidth, top = 7 * cellHeight;
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                const bool lit = c.underline && (y == 13 || y == 14);  // line 15 stays background
                ASSERT_EQ(painter.at(left + x, top + y), lit ? lightGrey : blue) << x << "," << y;
            }
        }
    }
}

TEST(PixelPainter, CursorFollowsWhereTheNextCharacterGoes) {
    Screen s = titleColoured();
    s.setCursorVisible(true);
    PixelPainter painter;
    painter.paint(s, allShown);
    EXPECT_EQ(painter.at(0, 14), lightGrey);
    // when: a character is written, the cursor moves on; the old underline goes with it
    s.put('A');
    painter.paint(s, allShown);
    EXPECT_TRUE(drawsGlyph(painter, 1, 1, 'A', lightGrey, blue));
    EXPECT_EQ(painter.at(cellWidth, 14), lightGrey);
    EXPECT_EQ(painter.at(cellWidth, 12), blue);
    EXPECT_EQ(painter.at(cellWidth, 15), blue);
}

TEST(PixelPainter, BlinkingCharactersVanishInTheirOffHalfOnly) {
    Screen s = titleColoured();
    s.setColors(16 + 14, 1, 9);  // blinking yellow
    s.put('X');
    s.setColors(14, 1, 9);  // steady yellow
    s.put('X');
    PixelPainter painter;
    painter.paint(s, allShown);
    EXPECT_TRUE(drawsGlyph(painter, 1, 1, 'X', yellow, blue));
    EXPECT_TRUE(painter.blinks());
    painter.paint(s, blinkingHidden);
    EXPECT_TRUE(drawsGlyph(painter, 1, 1, ' ', yellow, blue));
    EXPECT_TRUE(drawsGlyph(painter, 1, 2, 'X', yellow, blue));
}

TEST(PixelPainter, RepaintsOnlyTheCellsThatChanged) {
    Screen s = titleColoured();
    PixelPainter painter;
    EXPECT_EQ(painter.paint(s, allShown), (Rect{0, 0, pictureWidth, pictureHeight}));
    EXPECT_TRUE(painter.paint(s, allShown).empty());
    EXPECT_FALSE(painter.blinks());
    EXPECT_TRUE(painter.paint(s, cursorHidden).empty()) << "no cursor, no blinking character: nothing moves";

    s.moveCursor(2, 3);
    s.put('A');
    EXPECT_EQ(painter.paint(s, cursorHidden), (Rect{2 * cellWidth, cellHeight, cellWidth, cellHeight}));
    s.setCursorVisible(true);  // on row 2, column 4
    EXPECT_TRUE(painter.paint(s, cursorHidden).empty());
    EXPECT_TRUE(painter.blinks());
    EXPECT_EQ(painter.paint(s, allShown), (Rect{3 * cellWidth, cellHeight, cellWidth, cellHeight}));
}

TEST(BlinkPhase, CursorBlinksEvery16FramesAndCharactersEvery32AtSeventyHertz) {
    const auto frame = [](double f) { return static_cast<Nanos>(f * 1e9 / 70); };
    struct Case {
        double frame;
        BlinkPhase phase;
    };
    const Case cases[] = {
        {0, {true, true}},      {7.9, {true, true}},     {8.01, {false, true}}, {15.9, {false, true}},
        {16.01, {true, false}}, {24.01, {false, false}}, {32.01, {true, true}}, {32.0 * 140 + 0.01, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(blinkPhaseAt(frame(c.frame)), c.phase);
    }
    // The edges come every 8 frames, about 114 ms apart: about 9 wake-ups a second.
    EXPECT_EQ(nextBlinkEdge(0), 114'285'715);
    EXPECT_EQ(nextBlinkEdge(114'285'714), 114'285'715);
    EXPECT_EQ(nextBlinkEdge(114'285'715), 228'571'429);
    Nanos t = 0;
    int edges = 0;
    while ((t = nextBlinkEdge(t)) < 10'000'000'000) {
        EXPECT_NE(blinkPhaseAt(t - 1), blinkPhaseAt(t)) << t;
        ++edges;
    }
    EXPECT_EQ(edges, 87);
}
