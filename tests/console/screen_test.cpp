#include <gtest/gtest.h>

#include <string>

#include "console/number_format.h"
#include "headless.h"

using testing_support::Headless;
using testing_support::trimmedRow;

namespace {

std::string cells(const console::Screen& s, int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(s.at(row, c).ch);
    return out;
}

}  // namespace

TEST(NumberFormat, HasSignPositionDigitsAndTrailingBlank) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{0, " 0 "}, {20, " 20 "}, {100, " 100 "}, {-5, "-5 "}, {70, " 70 "}, {1.5f, " 1.5 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(console::formatNumber(c.value), c.text);
    }
}

TEST(Writing, ScoreLineHoldsNineCharactersAndEndsOnNextRow) {
    Headless h;
    h.console.printText("SCORE");
    h.console.printNumber(20);
    h.console.endLine();
    EXPECT_EQ(cells(h.console.screen(), 1, 1, 10), "SCORE 20  ");
    EXPECT_EQ(h.console.screen().cursorRow(), 2);
    EXPECT_EQ(h.console.screen().cursorColumn(), 1);
}

TEST(Writing, FitRuleStartsANewRowOnlyWhenTheTextDoesNotFit) {
    struct Case {
        int column;
        int expectRow;
        int expectColumn;  // where the text's first character lands
        int cursorRow, cursorColumn;
    };
    // Five characters: from column 77 they go to the next row; from 76 they fill 76 to 80
    // and the cursor moves on to column 1 of the next row.
    const Case cases[] = {{77, 2, 1, 2, 6}, {76, 1, 76, 2, 1}, {1, 1, 1, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Headless h;
        h.console.moveCursor(1, c.column);
        h.console.printText("ABCDE");
        EXPECT_EQ(cells(h.console.screen(), c.expectRow, c.expectColumn, c.expectColumn + 4), "ABCDE");
        EXPECT_EQ(h.console.screen().cursorRow(), c.cursorRow);
        EXPECT_EQ(h.console.screen().cursorColumn(), c.cursorColumn);
    }
}

TEST(Writing, EightyCharactersFitAndALineEndAfterThemLeavesAnEmptyRow) {
    Headless h;
    h.console.printText(std::string(80, 'X'));
    EXPECT_EQ(h.console.screen().cursorRow(), 2);
    h.console.endLine();
    h.console.printText("Y");
    EXPECT_EQ(trimmedRow(h.console.screen(), 1), std::string(80, 'X'));
    EXPECT_EQ(trimmedRow(h.console.screen(), 2), "");
    EXPECT_EQ(trimmedRow(h.console.screen(), 3), "Y");
}

TEST(Writing, NumberCountsForTheFitRule) {
    Headless h;
    h.console.moveCursor(1, 77);
    h.console.printNumber(100);  // five characters do not fit in 77..80
    EXPECT_EQ(cells(h.console.screen(), 2, 1, 5), " 100 ");
}

TEST(Scrolling, LineEndOnRow24ScrollsTheTextWindowAndLeavesRow25) {
    Headless h;
    h.console.setColors(7, 1, 9);
    h.console.moveCursor(25, 1);
    h.console.printText("KEEP");  // row 25 content stays put through every scroll
    h.console.moveCursor(1, 1);
    for (int i = 1; i <= 24; ++i) h.console.printLine("ROW " + std::to_string(i));
    const console::Screen& s = h.console.screen();
    EXPECT_EQ(trimmedRow(s, 1), "ROW 2");
    EXPECT_EQ(trimmedRow(s, 23), "ROW 24");
    EXPECT_EQ(trimmedRow(s, 24), "");
    EXPECT_EQ(s.at(24, 1).background, 1);  // blanked in the current colours
    EXPECT_EQ(trimmedRow(s, 25), "KEEP");
    EXPECT_EQ(s.cursorRow(), 24);
}

TEST(Scrolling, LineEndOnRow25ScrollsAndMovesTheCursorToRow24) {
    Headless h;
    h.console.printLine("FIRST");
    h.console.moveCursor(25, 1);
    h.console.printLine("LAST");
    const console::Screen& s = h.console.screen();
    EXPECT_EQ(trimmedRow(s, 25), "LAST");
    EXPECT_EQ(trimmedRow(s, 1), "");  // FIRST scrolled away
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
}

// Given far more lines than the window holds, in colours that change on the way, then every
// row holds the line it should, each blank row scrolled in has the colours of its moment, and
// no row has text past its extent.
TEST(Scrolling, ManyScrollsKeepEveryRowTheColoursOfItsMomentAndItsExtent) {
    Headless h;
    const auto line = [](int i) {
        return "LINE " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 9), 'X');
    };
    for (int i = 1; i <= 100; ++i) {
        h.console.setColors(7, i % 8, 0);
        h.console.printLine(line(i));
    }
    const console::Screen& s = h.console.screen();
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(trimmedRow(s, row), line(77 + row));
        EXPECT_EQ(s.at(row, 1).background, (77 + row) % 8);
        EXPECT_GE(s.rowExtent(row), static_cast<int>(line(77 + row).size()));
        for (int column = s.rowExtent(row) + 1; column <= console::screenColumns; ++column) {
            EXPECT_EQ(s.at(row, column).ch, ' ');
        }
    }
    EXPECT_EQ(trimmedRow(s, 24), "");
    EXPECT_EQ(s.rowExtent(24), 0);
    EXPECT_EQ(s.at(24, 80).background, 100 % 8);
    h.console.clearScreen();
    for (int row = 1; row <= console::screenRows; ++row) EXPECT_EQ(s.rowExtent(row), 0);
}

TEST(ScreenMode, ChangeBlanksAndResetsColoursButTheSameModeDoesNothing) {
    Headless h;
    h.console.setScreenMode(0, 0, 0);
    h.console.setColors(14, 4, 2);
    h.console.printText("HELLO");
    h.console.setScreenMode(0, 0, 0);
    EXPECT_EQ(trimmedRow(h.console.screen(), 1), "HELLO");
    h.console.setScreenMode(2, 0, 0);
    const console::Screen& s = h.console.screen();
    EXPECT_EQ(trimmedRow(s, 1), "");
    EXPECT_EQ(s.foreground(), 7);
    EXPECT_EQ(s.background(), 0);
    EXPECT_EQ(s.border(), 0);
    EXPECT_EQ(s.cursorRow(), 1);
}

TEST(Colours, ClearScreenUsesCurrentColoursAndBackgroundsAbove7FoldDown) {
    Headless h;
    h.console.setColors(7, 9, 9);  // background 9 shows as 1
    h.console.clearScreen();
    const console::Screen& s = h.console.screen();
    EXPECT_EQ(s.at(25, 80).background, 1);
    EXPECT_EQ(s.at(1, 1).foreground, 7);
    EXPECT_EQ(s.border(), 9);
}

// Given two rows with different text, when both are read, then each keeps its own text: a
// row's text never shares storage with another's.
// Given a text written at once from any column, then the row, the cursor and the line end
// owed are those of writing it a character at a time.
TEST(Writing, ATextAtOnceIsItsCharactersOneByOne) {
    for (int column : {1, 2, 40, 79, 80}) {
        for (std::size_t length : {0u, 1u, 5u, 79u, 80u, 81u, 200u}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", length " << length);
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
            console::Screen byChar;
            console::Screen atOnce;
            byChar.setColors(14, 1, 0);
            atOnce.setColors(14, 1, 0);
            byChar.moveCursor(3, column);
            atOnce.moveCursor(3, column);
            std::size_t written = 0;
            bool owed = false;
            while (written < text.size() && !owed) owed = byChar.put(text[written++]);
            bool rowFilled = false;
            EXPECT_EQ(atOnce.put(text, rowFilled), written);
            EXPECT_EQ(rowFilled, owed);
            EXPECT_EQ(atOnce.cursorColumn(), byChar.cursorColumn());
            EXPECT_EQ(atOnce.rowExtent(3), byChar.rowExtent(3));
            for (int c = 1; c <= console::screenColumns; ++c) EXPECT_EQ(atOnce.at(3, c), byChar.at(3, c)) << c;
        }
    }
}

TEST(RowText, TwoRowsReadTogetherKeepTheirOwnText) {
    console::Screen screen;
    screen.put('A');
    screen.lineEnd();
    screen.put('B');
    EXPECT_NE(screen.rowText(1), screen.rowText(2));
    const auto first = screen.rowText(1);
    const auto second = screen.rowText(2);
    EXPECT_EQ(first, "A" + std::string(79, ' '));
    EXPECT_EQ(second, "B" + std::string(79, ' '));
}
