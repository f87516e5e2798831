#include <gtest/gtest.h>

#include <algorithm>

#include "game_script.h"
#include "game_harness.h"
#include "probe_rig.h"
#include "show_checks.h"

namespace {

using testing_support::GameRig;
using testing_support::Lines;
using testing_support::ProbeFrontEnd;
using testing_support::operator+;
namespace script = testing_support::script;

// A game won: the four deposits, WIN at 100, and one more line that is never read.
class Victory : public testing::Test {
protected:
    void SetUp() override {
        rig.host.keepFrames = true;
        // The screen's set-up before the first room clears it too: the game's own clears follow.
        rig.host.onLineStart = [this] {
            if (clearsBeforePlay == SIZE_MAX) clearsBeforePlay = rig.host.clearings().size();
        };
        rig.host.type(testing_support::keysFor(
            script::inDepositRoomWithValuables() +
            Lines{"DEPOSIT BAR OF GOLD", "DEPOSIT NUGGETS", "DEPOSIT PIPE", "DEPOSIT DIAMOND", "WIN", "L"}));
        status = rig.runGame();
    }
    GameRig rig;
    int status = -1;
    std::size_t clearsBeforePlay = SIZE_MAX;
};

// Given the score at 100, when WIN is typed, then "YOU WIN!" is printed and cleared away at
// once, and the program ends without reading another line.
TEST_F(Victory, YouWinIsClearedAtOnceAndTheProgramEnds) {
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(rig.host.finished());
    EXPECT_EQ(rig.host.keysLeft(), 2u);

    const auto& rows = rig.host.rows();
    const auto youWin = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.text == "YOU WIN!"; });
    ASSERT_NE(youWin, rows.end());
    EXPECT_EQ(youWin[-1].text, ">WIN");
    ASSERT_EQ(rig.host.clearings().size(), clearsBeforePlay + 1);
    const ProbeFrontEnd::Snapshot& cleared = rig.host.clearings().back();
    EXPECT_EQ(cleared.at, youWin->at) << "a pause came between YOU WIN! and the clear";
    EXPECT_EQ(testing_support::trimmedRow(cleared.screen, cleared.screen.cursorRow() - 1), "YOU WIN!");
}

// Given the win, when the victory has run, then the title has fallen into row 13 as in the
// opening and CONQUERED has slid together on row 15, and nothing else is on the screen.
TEST_F(Victory, EndsOnTheTitleAndConquered) {
    const auto frames = testing_support::framesAfterClearing(rig.host, clearsBeforePlay + 1);
    testing_support::expectTitleFalls(frames);
    testing_support::expectSlideSteps(frames, "CONQ", "UERED", 34, 73);

    std::vector<std::string> expected(25);
    expected[12] = testing_support::fallenTitleRow();
    expected[14] = std::string(34, ' ') + "CONQUERED";
    EXPECT_EQ(testing_support::screenRows(rig.screen()), expected);
    EXPECT_EQ(rig.letterPosition(), 42u) << "the victory reads items 28 to 41";
}

// Given the win, when the program ends, then the 600 Hz tone was queued last, behind the
// deposits' music and the title's 28 tones, and the end came only after it had sounded.
TEST_F(Victory, EndsOnlyAfterTheLastToneHasSounded) {
    ASSERT_EQ(rig.sounds.size(), 24u + 28u + 1u);
    for (std::size_t k = 0; k < 28; ++k) {
        EXPECT_EQ(rig.sounds[24 + k].entry, testing_support::oneTickTone(k % 2 == 0 ? 700 : 500)) << k;
    }
    EXPECT_EQ(rig.sounds.back().entry, testing_support::oneTickTone(600));
    const console::Nanos lastSoundEnds = testing_support::endOfLastSound(rig.appended());
    EXPECT_GE(rig.host.finishedAt(), lastSoundEnds);
    EXPECT_GE(rig.now(), lastSoundEnds);
}

}  // namespace
