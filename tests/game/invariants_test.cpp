#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "game_test_names.h"
#include "game_harness.h"
#include "probe_rig.h"
#include "game/world/room_table.h"

namespace {

using namespace game_test;
using game::world::WorldState;
using testing_support::GameRig;

// Every phrase the game knows, in every room.
Lines knownPhrases() {
    // clang-format off
    Lines phrases{"N", "NORTH", "S", "SOUTH", "E", "EAST", "W", "WEST", "U", "UP", "D", "DOWN", "L", "LOOK",
                  "INV", "INVENTORY", "GET SWORD", "WEAR SEATBELT", "PUT SWORD ON SHUTTLE", "GAS SHUTTLE",
                  "REMOVE SEATBELT", "REMOVE SWORD", "REMOVE MILK", "REMOVE", "TAKE", "DROP", "WIN",
                  "DEPOSIT BAR OF GOLD", "DEPOSIT NUGGETS", "DEPOSIT PIPE", "DEPOSIT DIAMOND"};
    // clang-format on
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        const std::string name(game::world::itemName(item));
        for (const char* verb : {"TAKE ", "DROP ", "EXAMINE "}) phrases.push_back(verb + name);
    }
    return phrases;
}

// Lines that no room and no step of the dispatcher takes, anywhere.
const Lines ignoredEverywhere{
    "",          "XYZZY",      "n",          "look",         "North",          "NORTH.",
    "LOOK ",     "L.",         "NE",         "NORTHWEST",    "WEAR",           "WEAR SEATBELT ",
    "PUT SWORD", "GAS",        "EXAMINE",    "EXAMINE LAMP", "EXAMINE  SWORD", "DEPOSIT GOLD",
    "DEPOSIT",   "take sword", "drop glass", "WINNER",       "QUIT",           "GAS SHUTTLE ",
    "DRO",       "GE",         "IN",         "REMOV"};

const std::set<game::world::Location> validLocations{outOfPlay,
                                                     carried,
                                                     rooms::yourRoom,
                                                     rooms::topOfStairs,
                                                     rooms::sisters,
                                                     rooms::hallBrothIntersect,
                                                     rooms::brothers,
                                                     rooms::cbIntersect,
                                                     rooms::closet,
                                                     rooms::bathroom,
                                                     rooms::bathroomShower,
                                                     rooms::downstairs,
                                                     rooms::deposit};

// What must hold between any two lines of any game.
void expectConsistent(const WorldState& s, float scoreBefore) {
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        ASSERT_TRUE(validLocations.contains(s.itemLocation[item]))
            << game::world::itemName(item) << " is at [" << s.itemLocation[item] << "]";
    }
    ASSERT_TRUE(s.currentRoom.has_value());
    ASSERT_TRUE(validLocations.contains(*s.currentRoom)) << *s.currentRoom;
    for (float WorldState::*flag : {&WorldState::seatbeltWorn, &WorldState::swordOnShuttle, &WorldState::milkOnStairs,
                                    &WorldState::hasDescended, &WorldState::shuttleGassed, &WorldState::milkInTowel}) {
        ASSERT_TRUE(s.*flag == 0 || s.*flag == 1) << testing_support::fieldName(flag) << " = " << s.*flag;
    }
    ASSERT_GE(s.score, scoreBefore);
    // The score is what the machine has swallowed, and only the machine makes valuables vanish.
    const float swallowed = (s.itemLocation[items::barOfGold] == outOfPlay ? 20.0f : 0.0f) +
                            (s.itemLocation[items::nuggets] == outOfPlay ? 50.0f : 0.0f) +
                            (s.itemLocation[items::pipe] == outOfPlay ? 20.0f : 0.0f) +
                            (s.itemLocation[items::diamond] == outOfPlay ? 10.0f : 0.0f);
    ASSERT_EQ(s.score, swallowed);
    // Out of play exactly while worn, attached or spilled (or soaked up).
    ASSERT_EQ(s.itemLocation[items::seatbelt] == outOfPlay, s.seatbeltWorn == 1);
    ASSERT_EQ(s.itemLocation[items::sword] == outOfPlay, s.swordOnShuttle == 1);
    ASSERT_EQ(s.itemLocation[items::glass] == outOfPlay, s.milkOnStairs == 1 || s.milkInTowel == 1);
    ASSERT_FALSE(s.milkOnStairs == 1 && s.milkInTowel == 1);
    for (game::world::ItemId item : {items::hook, items::shuttle, items::airbag, items::towel}) {
        ASSERT_NE(s.itemLocation[item], outOfPlay) << game::world::itemName(item) << " went out of play";
    }
    if (s.hasDescended == 0) {
        ASSERT_NE(s.currentRoom, rooms::downstairs);
        ASSERT_NE(s.currentRoom, rooms::deposit);
        for (game::world::ItemId item : {items::nuggets, items::barOfGold, items::pipe, items::diamond}) {
            ASSERT_EQ(s.itemLocation[item], rooms::downstairs) << game::world::itemName(item);
        }
    }
}

// The rows one line put on the screen: its prompt row and the answer.
Lines rowsOf(const std::vector<testing_support::ProbeFrontEnd::Row>& rows, std::size_t from) {
    Lines out;
    for (std::size_t i = from; i < rows.size(); ++i) out.push_back(rows[i].text);
    return out;
}

// Given a game started with one of four preparations, when 200 lines drawn at random from
// every phrase the game knows and lines that nothing takes are typed, then after every line
// the state is consistent, the score has not gone down, a look shows exactly the items lying
// in the room, the inventory exactly those carried, and an ignored line prints nothing but
// its prompt row.
TEST(RandomGames, KeepTheStateConsistentAfterEveryLine) {
    const Lines phrases = knownPhrases();
    const std::vector<Lines> starts{
        {}, script::preparedAtTopOfStairs(), script::arrivedDownstairs(), script::inDepositRoomWithValuables()};
    std::set<game::world::RoomId> roomsSeen;
    int gamesEnded = 0;
    for (unsigned seed = 1; seed <= 160; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const Lines& start = starts[seed % starts.size()];
        Lines lines = start;
        for (int i = 0; i < 200; ++i) {
            const bool ignored = std::uniform_int_distribution<int>(0, 4)(random) == 0;
            const Lines& pool = ignored ? ignoredEverywhere : phrases;
            lines.push_back(pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]);
        }

        GameRig rig;
        rig.host.type(testing_support::keysFor(lines));
        std::size_t read = 0;  // lines handled so far
        std::size_t rowsBefore = 0;
        WorldState before;
        const auto afterLine = [&](const WorldState& now) {
            if (read == 0) {
                // The first line met the game as it started, in "YOUR ROOM" with no score;
                // what it printed begins at the first prompt row.
                before.currentRoom = rooms::yourRoom;
                const auto& rows = rig.host.rows();
                while (rowsBefore < rows.size() && !rows[rowsBefore].text.starts_with('>')) ++rowsBefore;
            }
            const std::string& line = lines[read];
            ++read;
            SCOPED_TRACE("line " + std::to_string(read) + " [" + line + "] after " +
                         std::string(game::world::roomKey(*before.currentRoom)));
            expectConsistent(now, before.score);
            const Lines printed = rowsOf(rig.host.rows(), rowsBefore);
            if (std::find(ignoredEverywhere.begin(), ignoredEverywhere.end(), line) != ignoredEverywhere.end()) {
                EXPECT_EQ(printed.size(), 1u) << "an ignored line printed something";
            }
            if ((line == "L" || line == "LOOK") && printed.size() > 1) {
                EXPECT_EQ(Lines(printed.begin() + 1, printed.end()), texts::entryOf(now, *now.currentRoom));
            }
            if (line.starts_with("INV")) {
                EXPECT_EQ(Lines(printed.begin() + 1, printed.end()), texts::inventoryOf(now));
            }
            roomsSeen.insert(*now.currentRoom);
            before = now;
            rowsBefore = rig.host.rows().size();
        };
        EXPECT_EQ(rig.runGame(afterLine), 0);
        EXPECT_TRUE(rig.host.finished());
        if (rig.host.keysLeft() > 0) ++gamesEnded;
        if (testing::Test::HasFatalFailure()) return;
    }
    // The walks went everywhere, and some of them ended inside the game.
    EXPECT_EQ(roomsSeen.size(), 11u);
    EXPECT_GT(gamesEnded, 0);
}

}  // namespace
