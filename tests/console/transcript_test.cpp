// The one transcript, read as a player watching the text would read it and as the screen is
// left at the end. (Plain mode's pipes and goldens test the streamed text at length.)

#include "console/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "headless.h"

namespace {

using console::Transcript;

struct Collected final : console::TranscriptReader {
    void text(std::string_view t) override { all += t; }
    void rowLeft(std::string_view row) override { rows.emplace_back(row); }
    void echoed(std::string_view typing) override { echo += typing; }
    std::string all;
    std::vector<std::string> rows;
    std::string echo;
};

// Given typing echoed as typed, when a line is typed, edited and ended, then the reader sees
// every key and erasure as it happens, and the line end once.
TEST(Transcript, EchoesTypingAsTypedForAWatchingPlayer) {
    testing_support::Headless h;
    Collected reader;
    h.console.transcript().setReader(&reader, Transcript::Echo::AsTyped);
    h.host.type("LOX\bOK\x1bN\n");
    h.console.printLine("HELLO");
    EXPECT_EQ(h.console.readLine(">"), "N");
    h.console.printLine("GOT N");
    EXPECT_EQ(reader.all, "HELLO\n>LOX\b \bOK\b \b\b \b\b \b\b \bN\nGOT N\n");
    EXPECT_EQ(reader.rows, (std::vector<std::string>{"HELLO", ">N", "GOT N"}));
}

// Given a line typed past column 80, when echoed as typed, then the reader's own display
// wraps it: no line end is added inside the typing.
TEST(Transcript, TypingPastTheRowIsNotBrokenForAWatchingPlayer) {
    testing_support::Headless h;
    Collected reader;
    h.console.transcript().setReader(&reader, Transcript::Echo::AsTyped);
    h.host.type(std::string(85, 'A') + "\n");
    h.console.readLine(">");
    EXPECT_EQ(reader.all, ">" + std::string(85, 'A') + "\n");
}

// Given typing echoed apart, when a line is typed, edited and ended, then the text holds the
// finished line only and the echo every key, erasure and the read's end; a read that the
// program's end cuts short ends the echo too, and its line holds what was typed.
TEST(Transcript, EchoesTypingApartFromTheFinishedLines) {
    testing_support::Headless h;
    Collected reader;
    h.console.transcript().setReader(&reader, Transcript::Echo::Apart);
    h.host.type("LOX\bOK\x1bN\n");
    h.console.printLine("HELLO");
    EXPECT_EQ(h.console.readLine(">"), "N");
    h.console.printLine("GOT N");
    EXPECT_EQ(reader.all, "HELLO\n>N\nGOT N\n");
    EXPECT_EQ(reader.echo, "LOX\b \bOK\b \b\b \b\b \b\b \bN\n");
    h.host.type("SO");
    h.host.press({console::KeyCode::Interrupt, 0, 143});
    EXPECT_THROW(h.console.readLine(">"), console::ProgramExit);
    EXPECT_EQ(reader.all, "HELLO\n>N\nGOT N\n>SO\n");
    EXPECT_EQ(reader.echo, "LOX\b \bOK\b \b\b \b\b \b\b \bN\nSO\n");
}

// Given typing echoed apart, when the line runs past column 80 and is erased back across the
// row's end, then its finished line comes whole and as edited, trailing blanks trimmed, and
// nothing of it before the read's end.
TEST(Transcript, ALineTypedPastTheRowComesWholeApart) {
    testing_support::Headless h;
    Collected reader;
    h.console.transcript().setReader(&reader, Transcript::Echo::Apart);
    h.host.type(std::string(85, 'A') + "\b\b\b\b\b\b\b " + "\n");
    EXPECT_EQ(h.console.readLine(">"), std::string(78, 'A') + " ");
    EXPECT_EQ(reader.all, ">" + std::string(78, 'A') + "\n");
    EXPECT_EQ(
        reader.echo, std::string(85, 'A') + [] {
            std::string erasures;
            for (int i = 0; i < 7; ++i) erasures += "\b \b";
            return erasures;
        }() + " \n");
}

// Given a screen with blank rows above, between and below its text, then the last screen
// runs from its first non-blank row to its last, rows trimmed, nothing unprintable kept.
// Given a word drawn a letter a row, when the drawing is described, then a reader gets the
// description as one line in place of the picture, and of the frame after it only what
// changes; text before the drawing and after it streams as ever, and the screen keeps
// every cell of the picture.
TEST(Transcript, ADescribedDrawingIsReadAsItsDescription) {
    struct Case {
        const char* name;
        void (*after)(console::Console&);  // drawn after the description, before the clear
        std::string read;
    };
    for (const Case& c : {
             Case{"nothing after", [](console::Console&) {}, "BEFORE\nWE SAID\nAFTER\n"},
             Case{"a row drawn after",
                  [](console::Console& console) {
                      console.moveCursor(10, 3);
                      console.printLine("MORE");
                  },
                  "BEFORE\nWE SAID\n  MORE\nAFTER\n"},
             Case{"a row of the picture drawn over",
                  [](console::Console& console) {
                      console.moveCursor(6, 1);
                      console.printLine("X");
                  },
                  "BEFORE\nWE SAID\nX                           E\nAFTER\n"},
         }) {
        SCOPED_TRACE(c.name);
        testing_support::Headless h;
        Collected reader;
        h.console.transcript().setReader(&reader);
        h.console.printText("BEFORE");
        h.console.moveCursor(5, 27);
        h.console.printLine("W");
        h.console.moveCursor(6, 29);
        h.console.printLine("E");
        h.console.describeDrawing("WE SAID");
        c.after(h.console);
        ASSERT_TRUE(h.console.settle());
        EXPECT_EQ(h.console.screen().at(5, 27).ch, 'W');
        EXPECT_EQ(h.console.screen().at(6, 29).ch, 'E');
        h.console.clearScreen();
        h.console.printLine("AFTER");
        ASSERT_TRUE(h.console.settle());
        EXPECT_EQ(reader.all, c.read);
        EXPECT_NE(std::find(reader.rows.begin(), reader.rows.end(), std::string(26, ' ') + "W"), reader.rows.end())
            << "every row a line end leaves is still told";
    }
}

// Given text streaming and no drawing, when it is described, then what was written comes
// first, and the description stands for the screen as it is from then on.
TEST(Transcript, ADescriptionWithoutADrawingFollowsTheTextBeforeIt) {
    testing_support::Headless h;
    Collected reader;
    h.console.transcript().setReader(&reader);
    h.console.printLine("A LINE");
    h.console.printText("HALF");
    h.console.describeDrawing("SAID \x01");
    h.console.clearScreen();
    ASSERT_TRUE(h.console.settle());
    EXPECT_EQ(reader.all, "A LINE\nHALF\nSAID ?\n") << "only printable ASCII reaches a reader";
}

TEST(Transcript, LastScreenKeepsTheRowsBetweenTheFirstAndLastText) {
    console::Screen screen;
    screen.moveCursor(3, 5);
    for (char c : std::string("TOP\x01")) screen.put(c);
    screen.moveCursor(6, 1);
    screen.put('Z');
    EXPECT_EQ(Transcript::lastScreen(screen), (std::vector<std::string>{"    TOP?", "", "", "Z"}));
    EXPECT_TRUE(Transcript::lastScreen(console::Screen{}).empty());
}

}  // namespace
