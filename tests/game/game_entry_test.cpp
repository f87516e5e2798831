#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/loop/game.h"
#include "game_test_names.h"
#include "headless.h"

namespace {

using namespace game_test;

// What the observer was told after one line.
struct Told {
    std::string command;
    std::optional<game::world::RoomId> room;
    float score;
    friend bool operator==(const Told&, const Told&) = default;
};
void PrintTo(const Told& t, std::ostream* os) {
    *os << "[" << t.command << "] in " << (t.room ? game::world::roomKey(*t.room) : "no room") << ", score " << t.score;
}

std::vector<Told> playTelling(const Lines& lines, int* status = nullptr) {
    testing_support::Headless h;
    h.host.type(testing_support::keysFor(lines));
    std::vector<Told> told;
    const int exit = game::runGame(h.console, {.skipTitle = true, .afterLine = [&](const W& s) {
                                                   told.push_back({s.command, s.currentRoom, s.score});
                                               }});
    if (status != nullptr) *status = exit;
    return told;
}

// Given a game that goes down, into the deposit room and out again, when every line has been
// handled, then the observer was told the state once per line, with the line's whole effect:
// the room it led into and the score it earned, the deposit room's own lines included.
TEST(GameEntry, TellsTheStateAfterEveryLine) {
    const Lines lines = script::inDepositRoomWithValuables() + Lines{"DEPOSIT PIPE", "L", "XYZZY", "N", "UP"};
    const std::vector<Told> told = playTelling(lines);
    ASSERT_EQ(told.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(told[i].command, lines[i]) << "line " << i;
    EXPECT_EQ(told.front(), (Told{"TAKE SHUTTLE", rooms::yourRoom, 0}));
    const std::size_t n = lines.size();
    EXPECT_EQ(told[n - 6], (Told{"S", rooms::deposit, 0}));
    EXPECT_EQ(told[n - 5], (Told{"DEPOSIT PIPE", rooms::deposit, 20}));
    EXPECT_EQ(told[n - 4], (Told{"L", rooms::deposit, 20}));
    EXPECT_EQ(told[n - 3], (Told{"XYZZY", rooms::deposit, 20}));
    EXPECT_EQ(told[n - 2], (Told{"N", rooms::downstairs, 20}));
    EXPECT_EQ(told[n - 1], (Told{"UP", rooms::topOfStairs, 20}));
}

// Given a ride that fails, when its line ends the program, then that line is not told and
// the status is the program's.
TEST(GameEntry, DoesNotTellTheLineThatEndsTheProgram) {
    int status = -1;
    const std::vector<Told> told = playTelling({"TAKE SHUTTLE", "N", "D", "L"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(told, (std::vector<Told>{{"TAKE SHUTTLE", rooms::yourRoom, 0}, {"N", rooms::topOfStairs, 0}}));
}

}  // namespace
