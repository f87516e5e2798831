#include <gtest/gtest.h>

#include <map>

#include "game_script.h"
#include "headless.h"
#include "game_texts.h"
#include "probe_rig.h"
#include "show_checks.h"

namespace {

using console::Nanos;
using console::nanosPerMilli;
using testing_support::ProbeFrontEnd;
using testing_support::Rig;
using testing_support::screenRows;

constexpr std::string_view welcome[13] = {"W", "E", "L", "C", "O", "M", "E", "", "T", "O", ".", ".", "."};

// The title on its own, every frame kept.
class Title : public testing::Test {
protected:
    void SetUp() override {
        rig.host.keepFrames = true;
        rig.runTitle();
        ASSERT_GE(rig.host.clearings().size(), 2u);
    }
    // The screen just before the clear that ends the welcome, and the one before the last clear.
    const ProbeFrontEnd::Snapshot& welcomeShown() const { return rig.host.clearings().end()[-2]; }
    const ProbeFrontEnd::Snapshot& creditShown() const { return rig.host.clearings().back(); }
    // The frames between those two clears: the falling title and the credit slide.
    std::vector<ProbeFrontEnd::Frame> showFrames() const {
        return testing_support::framesAfterClearing(rig.host, rig.host.clearings().size() - 1);
    }
    Rig rig;
};

// Given the title, when the welcome has been written, then its letters run diagonally from
// row 5, column 27 to row 17, column 51, one every other column, the gap's cell blank, all
// light grey on blue.
TEST_F(Title, WelcomeRunsDiagonallyDownTheScreen) {
    std::vector<std::string> expected(25);
    for (int i = 1; i <= 13; ++i) {
        const std::string_view letter = welcome[i - 1];
        if (!letter.empty())
            expected[static_cast<std::size_t>(i + 3)] = std::string(2 * i + 24, ' ') + std::string(letter);
    }
    EXPECT_EQ(screenRows(welcomeShown().screen), expected);
    EXPECT_EQ(welcomeShown().screen.at(5, 27), (console::Cell{'W', 7, 1}));
    EXPECT_EQ(welcomeShown().screen.at(17, 51), (console::Cell{'.', 7, 1}));
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(welcomeShown().screen.at(row, column).background, 1) << row << "," << column;
        }
    }
    EXPECT_EQ(welcomeShown().screen.border(), 9);
}

// Given the title, when the welcome is written, then its letters come 250 ms apart (the gap
// taking its 250 ms too), and the screen is cleared 9.2 s after the last letter's own pause.
TEST_F(Title, WelcomeLettersComeAtTheirPace) {
    std::map<int, Nanos> shownAt;  // letter number -> first frame that shows it
    for (const ProbeFrontEnd::Frame& frame : rig.host.frames()) {
        for (int i = 1; i <= 13; ++i) {
            const std::string_view letter = welcome[i - 1];
            if (letter.empty() || shownAt.contains(i)) continue;
            if (frame.screen.at(i + 4, 2 * i + 25).ch == letter[0]) shownAt[i] = frame.at;
        }
    }
    ASSERT_EQ(shownAt.size(), 12u);
    for (const auto& [i, at] : shownAt) {
        EXPECT_EQ(at - shownAt.at(1), Nanos{250} * (i - 1) * nanosPerMilli) << "letter " << i;
    }
    EXPECT_EQ(welcomeShown().at - shownAt.at(13), Nanos{250 + 9200} * nanosPerMilli);
}

// Given the title, when its letters fall, then each drops down its own column from row 2 to
// row 13, blanking the cell above it on the way, and column 37 stays blank.
TEST_F(Title, LettersFallIntoRowThirteen) { testing_support::expectTitleFalls(showFrames()); }

// Given the title, when the credit halves slide together, then row 15 after each step holds
// the two halves and nothing else, meeting in columns 33 to 46.
TEST_F(Title, CreditHalvesSlideTogether) {
    testing_support::expectSlideSteps(showFrames(), "BY WIMB", " STROLK", 32, 72);
}

// Given the title, when it is about to clear for the game, then the screen shows only the
// title on row 13 and the credit line on row 15.
TEST_F(Title, FinalPictureIsTitleAndCredit) {
    std::vector<std::string> expected(25);
    expected[12] = testing_support::fallenTitleRow();
    expected[14] = std::string(32, ' ') + "BY WIMB STROLK";
    EXPECT_EQ(screenRows(creditShown().screen), expected);
}

// Given the title, when it returns, then the screen is blank blue with the cursor at the
// top left, and the letter list stands at the victory's title, item 28.
TEST_F(Title, LeavesABlankBlueScreenAndTheLettersAtTheVictoryTitle) {
    const console::Screen& screen = rig.console.screen();
    EXPECT_EQ(screenRows(screen), std::vector<std::string>(25));
    EXPECT_EQ(screen.at(25, 80).background, 1);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rig.letters.position(), 28u);
    EXPECT_EQ(rig.letters.readLetter(), "Q");
}

// Given the title, when it has run, then it has queued the opening music (A, B, C and D,
// each from octave 6 down to 1), then a 700 and a 500 Hz tone per title letter, then one
// 600 Hz tone, in that order and nothing else.
TEST_F(Title, QueuesMusicThenTonesInOrder) {
    std::vector<console::SoundEntry> expected;
    for (char note : {'A', 'B', 'C', 'D'}) {
        const auto notes = testing_support::halfNotesDownTheOctaves(note);
        expected.insert(expected.end(), notes.begin(), notes.end());
    }
    for (int i = 0; i < 14; ++i) {
        expected.push_back(testing_support::oneTickTone(700));
        expected.push_back(testing_support::oneTickTone(500));
    }
    expected.push_back(testing_support::oneTickTone(600));
    std::vector<console::SoundEntry> queued;
    for (const auto& s : rig.sounds) queued.push_back(s.entry);
    EXPECT_EQ(queued, expected);
    // 1193182 div 700 and div 500; the last tone 1193182 div 600.
    EXPECT_EQ(expected[24], (console::SoundEntry{1704, 32, 0}));
    EXPECT_EQ(expected[25], (console::SoundEntry{2386, 32, 0}));
    EXPECT_EQ(expected.back(), (console::SoundEntry{1988, 32, 0}));
}

// Given the title, when the credit line is complete and its tone queued, then the screen
// stays for 2 s before it is cleared.
TEST_F(Title, CreditStaysTwoSecondsAfterItsTone) {
    ASSERT_FALSE(rig.sounds.empty());
    EXPECT_EQ(creditShown().at - rig.sounds.back().at, Nanos{2000} * nanosPerMilli);
}

// Given the whole program, when the game begins, then its first lines stand at the top of
// the blue screen the title left.
TEST(ProgramStart, GameBeginsAtTheTopOfTheScreenTheTitleLeft) {
    testing_support::GameHarness h;
    EXPECT_EQ(h.runProgram(), 0);
    std::vector<std::string> expected = testing_support::texts::firstScreen;
    expected.resize(25);
    EXPECT_EQ(screenRows(h.screen()), expected);
    EXPECT_EQ(h.screen().at(1, 1), (console::Cell{'Y', 7, 1}));
}

}  // namespace
