#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/endgame/endgame.h"
#include "game/endgame/progress.h"
#include "game/loop/facts.h"
#include "headless.h"
#include "session/session.h"

namespace {

using game::endgame::progressOf;
using game::endgame::progressTable;
using game::endgame::Stage;
namespace items = game::world::items;

constexpr std::size_t rows = progressTable.size();

// Given a new game, when the winning line is played, then every row comes to hold, in the
// table's order (a row may come with the one before it, never before it), and once there
// it stays to the win.
TEST(ProgressTable, TheWalkthroughReachesEveryRowInOrderAndKeepsIt) {
    session::Session game({.skipTitle = true});
    EXPECT_EQ(progressOf(game.world()), 0) << "nothing is done at the start";
    std::vector<int> reachedAt(rows, -1);
    game::endgame::ProgressMask before = 0;
    int lineNumber = 0;
    for (std::string_view line : game::walkthrough()) {
        game.step(line, session::Detail::LinesOnly);
        ++lineNumber;
        const game::endgame::ProgressMask now = progressOf(game.world());
        EXPECT_EQ(now & before, before) << "a row was lost at line " << lineNumber << ", " << line;
        for (std::size_t row = 0; row < rows; ++row) {
            if ((now & (1u << row)) != 0 && reachedAt[row] < 0) reachedAt[row] = lineNumber;
        }
        before = now;
    }
    ASSERT_TRUE(game.won());
    for (std::size_t row = 0; row < rows; ++row) {
        SCOPED_TRACE(progressTable[row].name);
        EXPECT_GT(reachedAt[row], 0) << "never reached";
        if (row > 0) {
            EXPECT_GE(reachedAt[row], reachedAt[row - 1]) << "reached before the row above it";
        }
    }
}

// Given a new game, when a deposit scores, then exactly its row comes to hold on that line.
TEST(ProgressTable, EachDepositRowComesWithItsScore) {
    session::Session game({.skipTitle = true});
    for (std::string_view line : game::walkthrough()) {
        const float score = game.score();
        const std::bitset<rows> before = progressOf(game.world());
        game.step(line, session::Detail::LinesOnly);
        const std::bitset<rows> gained = std::bitset<rows>(progressOf(game.world())) & ~before;
        std::size_t depositsGained = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            if (gained[row] && progressTable[row].stage == Stage::Deposit) ++depositsGained;
        }
        EXPECT_EQ(depositsGained, game.score() > score ? 1u : 0u) << line;
    }
}

// Given a new game, when thousands of lines the game does not take are typed (wrong case,
// doubled or trailing blanks, unknown words, verbs without their object), then no row holds.
TEST(ProgressTable, NonsenseReachesNoRow) {
    const std::vector<std::string> nonsense{
        "take shuttle", "TAKE  SHUTTLE", "TAKE SHUTTLE ", "GRAB GLASS", "TAKE",   "DROP",   "PUT SWORD",
        "GAS",          "DEPOSIT",       "JUMP",          "XYZZY",      "n ",     "NORTH ", "WEAR",
        "FLY DOWN",     "RIDE",          "INVENTORY ",    "",           "WIN WIN"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, nonsense.size() - 1);
    session::Session game({.skipTitle = true});
    for (int i = 0; i < 2000 && !game.done(); ++i) {
        const std::string& line = nonsense[pick(random)];
        game.step(line, session::Detail::LinesOnly);
        ASSERT_EQ(progressOf(game.world()), 0) << "after " << line;
    }
}

// The ride's rows are the ride's conditions: for every combination of the six preparations
// the ride tests, with the shuttle carried at the top of the stairs, the ride lands safely
// exactly when every Ride row holds and the seatbelt is off (as it starts: it is no step).
TEST(ProgressTable, TheRideRowsHoldExactlyWhenTheRideIsSurvived) {
    for (unsigned combination = 0; combination < 64; ++combination) {
        const auto has = [&](unsigned bit) { return (combination & (1u << bit)) != 0; };
        game::world::WorldState state;
        for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
            state.itemLocation[item] = game::world::itemInfo(item).start;
        }
        state.currentRoom = game::world::rooms::topOfStairs;
        state.itemLocation[items::shuttle] = game::world::carried;
        if (has(0)) {
            state.seatbeltWorn = 1;
            state.itemLocation[items::seatbelt] = game::world::outOfPlay;
        }
        if (has(1)) state.shuttleGassed = 1;
        if (has(2)) {
            state.milkOnStairs = 1;
            state.itemLocation[items::glass] = game::world::outOfPlay;
        }
        if (has(3)) {
            state.swordOnShuttle = 1;
            state.itemLocation[items::sword] = game::world::outOfPlay;
        }
        if (has(4)) state.itemLocation[items::hook] = game::world::carried;
        if (has(5)) state.itemLocation[items::airbag] = game::world::carried;

        bool allRideRows = true;
        for (const game::endgame::ProgressRow& row : progressTable) {
            if (row.stage == Stage::Ride) allRideRows = allRideRows && row.reached(state);
        }
        testing_support::Headless headless;
        bool survived = false;
        try {
            survived =
                game::endgame::descendStairs(headless.console, state) == game::endgame::DescentResult::Downstairs;
        } catch (const console::ProgramExit&) {}
        EXPECT_EQ(survived, allRideRows && state.seatbeltWorn == 0) << "preparations " << std::bitset<6>(combination);
        if (survived) {
            game::endgame::ProgressMask upToLanding = 0;
            for (std::size_t row = 0; row < rows; ++row) {
                if (progressTable[row].stage != Stage::Deposit)
                    upToLanding |= static_cast<game::endgame::ProgressMask>(1u << row);
            }
            EXPECT_EQ(progressOf(state), upToLanding) << "every ride row and the landing hold, and no deposit";
        }
    }
}

}  // namespace
