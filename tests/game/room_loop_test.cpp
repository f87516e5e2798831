#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "game_test_names.h"
#include "headless.h"
#include "game_harness.h"
#include "probe_rig.h"
#include "game/world/room_table.h"

namespace {

using namespace game_test;
using testing_support::GameHarness;
using testing_support::trimmedRow;
using RoomId = game::world::RoomId;

TEST(FirstScreen, ShowsOpeningLinesYourRoomAndItsItems) {
    GameHarness h;
    h.runGame();
    EXPECT_EQ(h.host.lines(), texts::firstScreen);
}

// --- The map -------------------------------------------------------------------------------

// Every exit of the house, in one direction each; each is also tried the other way.
struct Exit {
    RoomId from;
    char direction;  // N, S, E, W, U or D
    RoomId to;
};
const std::vector<Exit> houseExits{
    {rooms::yourRoom, 'N', rooms::topOfStairs},
    {rooms::topOfStairs, 'N', rooms::sisters},
    {rooms::topOfStairs, 'E', rooms::hallBrothIntersect},
    {rooms::hallBrothIntersect, 'N', rooms::brothers},
    {rooms::hallBrothIntersect, 'S', rooms::cbIntersect},
    {rooms::cbIntersect, 'S', rooms::closet},
    {rooms::cbIntersect, 'E', rooms::bathroom},
    {rooms::bathroom, 'E', rooms::bathroomShower},
    {rooms::downstairs, 'S', rooms::deposit},
};
// Going up from downstairs is the one exit whose way back is not a walk.
const Exit upFromDownstairs{rooms::downstairs, 'U', rooms::topOfStairs};

char opposite(char direction) {
    const std::map<char, char> back{{'N', 'S'}, {'S', 'N'}, {'E', 'W'}, {'W', 'E'}, {'U', 'D'}, {'D', 'U'}};
    return back.at(direction);
}

const std::map<char, std::vector<std::string>> spellings{
    {'N', {"N", "NORTH"}}, {'S', {"S", "SOUTH"}}, {'E', {"E", "EAST"}},
    {'W', {"W", "WEST"}},  {'U', {"U", "UP"}},    {'D', {"D", "DOWN"}},
};

const std::vector<RoomId> allRooms{
    rooms::yourRoom,       rooms::topOfStairs, rooms::sisters, rooms::hallBrothIntersect,
    rooms::brothers,       rooms::cbIntersect, rooms::closet,  rooms::bathroom,
    rooms::bathroomShower, rooms::downstairs,  rooms::deposit,
};

// The lines that take the player into `room`: a walk upstairs, the ride for the two below.
Lines reach(RoomId room) {
    if (room == rooms::downstairs) return script::arrivedDownstairs();
    if (room == rooms::deposit) return script::arrivedDownstairs() + Lines{"S"};
    return script::walkTo(room);
}

std::string nameOf(RoomId room) {
    std::string name;
    for (char c : game::world::roomKey(room)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct MoveCase {
    enum Kind { Exit, Wall, Silent };
    std::string name;
    RoomId from;
    std::string line;
    Kind kind;
    RoomId to;  // for an exit; else `from`
};

std::vector<MoveCase> moveCases() {
    std::vector<::Exit> exits = houseExits;
    for (const ::Exit& e : houseExits) exits.push_back({e.to, opposite(e.direction), e.from});
    exits.push_back(upFromDownstairs);

    std::vector<MoveCase> cases;
    for (RoomId room : allRooms) {
        for (const auto& [direction, words] : spellings) {
            // Down at the top of the stairs is the ride, not an exit or a wall.
            if (room == rooms::topOfStairs && direction == 'D') continue;
            const ::Exit* exit = nullptr;
            for (const ::Exit& e : exits) {
                if (e.from == room && e.direction == direction) exit = &e;
            }
            for (const std::string& word : words) {
                MoveCase c{nameOf(room) + "_" + word, room, word, MoveCase::Silent, room};
                if (exit != nullptr) {
                    c.kind = MoveCase::Exit;
                    c.to = exit->to;
                } else if (direction != 'U' && direction != 'D') {
                    c.kind = MoveCase::Wall;
                }
                cases.push_back(c);
            }
        }
    }
    return cases;
}

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Moves : public testing::TestWithParam<MoveCase> {};

// Given the player in a room, when a direction word is typed, then an exit shows the room it
// leads to with its items, a compass word without an exit bangs into the wall, and up or
// down without such an exit prints nothing; only an exit changes the room.
TEST_P(Moves, LeadWhereTheMapSays) {
    const MoveCase& c = GetParam();
    const Lines given = reach(c.from);
    const Played played = play(given + Lines{c.line});
    ASSERT_EQ(played.exchanges.size(), given.size() + 2);
    const Lines reply = replyTo(played, given.size());
    switch (c.kind) {
        case MoveCase::Exit:
            EXPECT_EQ(reply, texts::entryOf(played.state, c.to));
            EXPECT_EQ(played.state.currentRoom, c.to);
            break;
        case MoveCase::Wall:
            EXPECT_EQ(reply, Lines{texts::wall});
            EXPECT_EQ(played.state.currentRoom, c.from);
            break;
        case MoveCase::Silent:
            EXPECT_EQ(reply, Lines{});
            EXPECT_EQ(played.state.currentRoom, c.from);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoomEveryDirection, Moves, testing::ValuesIn(moveCases()), CaseName{});

// --- Looking -------------------------------------------------------------------------------

struct LookCase {
    std::string name;
    RoomId room;
    std::string line;
    std::vector<game::world::ItemId> lying;  // what lies there when the player gets there
};

std::vector<LookCase> lookCases() {
    const std::map<RoomId, std::vector<game::world::ItemId>> lying{
        {rooms::yourRoom, {items::shuttle, items::glass}},
        {rooms::sisters, {items::seatbelt}},
        {rooms::brothers, {items::sword, items::hook}},
        {rooms::closet, {items::towel}},
        {rooms::bathroomShower, {items::airbag}},
        {rooms::downstairs, {items::nuggets, items::barOfGold, items::pipe, items::diamond}},
    };
    std::vector<LookCase> cases;
    for (RoomId room : allRooms) {
        for (const std::string line : {"L", "LOOK"}) {
            const auto found = lying.find(room);
            cases.push_back({nameOf(room) + "_" + line, room, line,
                             found != lying.end() ? found->second : std::vector<game::world::ItemId>{}});
        }
    }
    return cases;
}

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class Looking : public testing::TestWithParam<LookCase> {};

// Given the player in a room, when L or LOOK is typed, then the room is shown again exactly
// as on arrival: its banner and the items lying there, in item order.
TEST_P(Looking, ShowsTheRoomAsOnArrival) {
    const LookCase& c = GetParam();
    const Lines given = reach(c.room);
    const Played played = play(given + Lines{c.line});
    ASSERT_EQ(played.exchanges.size(), given.size() + 2);

    Lines expected = texts::banner(c.room);
    for (game::world::ItemId item : c.lying) expected.push_back(texts::hereLines()[item]);
    EXPECT_EQ(replyTo(played, given.size()), expected);
    EXPECT_EQ(played.state.currentRoom, c.room);
    if (!given.empty()) {
        // The arrival ends with the entry; a ride's story may stand before it.
        const Lines arrival = replyTo(played, given.size() - 1);
        ASSERT_GE(arrival.size(), expected.size());
        EXPECT_EQ(Lines(arrival.end() - static_cast<std::ptrdiff_t>(expected.size()), arrival.end()), expected)
            << "on arrival";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoom, Looking, testing::ValuesIn(lookCases()), CaseName{});

// --- What a typed line is ------------------------------------------------------------------

struct TypedCase {
    std::string name;
    std::string keys;  // before Enter
    bool movesNorth;   // otherwise nothing at all is printed and the player stays
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedLines : public testing::TestWithParam<TypedCase> {};

// Given the first room, when a line is typed at the prompt, then only the exact line N
// (after the editing keys, leading blanks, a comma or quotes have done their work) leaves
// the room; every near miss is handed on and ignored without a word.
TEST_P(TypedLines, MoveNorthOnlyWhenTheLineIsExactlyN) {
    const TypedCase& c = GetParam();
    GameHarness h;
    h.host.type(c.keys + "\n");
    h.runGame();
    const auto ex = testing_support::exchanges(h.host.lines());
    ASSERT_EQ(ex.size(), 2u);
    if (c.movesNorth) {
        EXPECT_EQ(ex[0].output, texts::banner(rooms::topOfStairs));
        EXPECT_EQ(h.state().currentRoom, rooms::topOfStairs);
    } else {
        EXPECT_EQ(ex[0].output, Lines{});
        EXPECT_EQ(h.state().currentRoom, rooms::yourRoom);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, TypedLines, testing::Values(
    TypedCase{"Plain", "N", true},
    TypedCase{"LongForm", "NORTH", true},
    TypedCase{"TwoLeadingBlanks", "  N", true},
    TypedCase{"InQuotes", "\"N\"", true},
    TypedCase{"OpenQuote", "\"N", true},
    TypedCase{"RestAfterCommaDropped", "N,S,S", true},
    TypedCase{"BackspaceErases", "X\bN", true},
    TypedCase{"LeftArrowErases", "NX\x01", true},
    TypedCase{"EscErasesAll", "SOUTH\x1bN", true},
    TypedCase{"LowerCase", "n", false},
    TypedCase{"MixedCase", "North", false},
    TypedCase{"FullStop", "NORTH.", false},
    TypedCase{"TrailingBlank", "N ", false},
    TypedCase{"BlankBeforeComma", "N ,S", false},
    TypedCase{"LookWithTrailingBlank", "LOOK ", false},
    TypedCase{"Empty", "", false},
    TypedCase{"BlanksOnly", "   ", false},
    TypedCase{"CommaFirst", ",N", false},
    TypedCase{"QuotedWithBlank", "\"N \"", false}), CaseName{});
// clang-format on

// --- What follows a command ----------------------------------------------------------------

// Given the first room, when the shuttle is taken and then L typed, then the take is
// answered by its one line with no banner, and the room shown again lists only the glass.
TEST(RoomAfterCommand, TakeBringsOnlyThePromptAndLookListsWhatIsLeft) {
    const Played played = play({"TAKE SHUTTLE", "L"});
    ASSERT_EQ(played.exchanges.size(), 3u);
    EXPECT_EQ(replyTo(played, 0), Lines{texts::taken});
    EXPECT_EQ(replyTo(played, 1),
              (Lines{"YOUR ROOM.", "", "THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.", "THE GLASS IS HERE."}));
}

// Given a room, when a dropped item's room is left and entered again, then the item is
// listed on the way in, though not when it was dropped.
TEST(RoomAfterCommand, DroppedItemIsListedOnTheNextEntry) {
    const Played played = play({"TAKE SHUTTLE", "N", "DROP SHUTTLE", "N", "S"});
    ASSERT_EQ(played.exchanges.size(), 6u);
    EXPECT_EQ(replyTo(played, 2), Lines{texts::dropped});
    EXPECT_EQ(replyTo(played, 4), (Lines{"THE TOP OF THE STAIRS", "THE SHUTTLE IS HERE."}));
}

// --- Depth ---------------------------------------------------------------------------------

// Given a long game, when the player has walked 50000 times between the upstairs rooms and
// gone 10000 times between downstairs and the deposit room and back, then no prompt is shown
// from a deeper call than after the first round of each.
TEST(RoomLoopDepth, StaysConstantOverAnyNumberOfMoves) {
    // Every upstairs room and back to the start: 16 moves.
    const std::string tour = "N\nN\nS\nE\nN\nS\nS\nS\nN\nE\nE\nW\nW\nN\nW\nS\n";
    constexpr int tours = 50000 / 16;
    constexpr int trips = 10000;

    testing_support::GameRig rig;
    rig.host.keepRows = false;
    const std::string warmUp = tour + testing_support::keysFor(script::arrivedDownstairs()) + "S\nN\nS\nL\nN\nUP\nS\n";
    std::string keys = warmUp;
    for (int i = 0; i < tours; ++i) keys += tour;
    keys += "N\nD\n";
    for (int i = 0; i < trips; ++i) keys += "S\nN\n";
    rig.host.type(keys);

    const std::size_t warmUpLines = static_cast<std::size_t>(std::count(warmUp.begin(), warmUp.end(), '\n'));
    std::size_t linesRead = 0;
    std::uintptr_t deepestAfterWarmUp = 0;
    // Taken at each line's start: the ending's own calls, after the last line, do not count.
    std::uintptr_t deepestAtLastLine = 0;
    rig.host.onLineStart = [&] {
        if (++linesRead == warmUpLines + 1) deepestAfterWarmUp = rig.host.deepestPrompt();
        deepestAtLastLine = rig.host.deepestPrompt();
    };

    EXPECT_EQ(rig.runGame(), 0);
    EXPECT_EQ(rig.host.keysLeft(), 0u);
    EXPECT_EQ(rig.state().currentRoom, rooms::downstairs);
    ASSERT_NE(deepestAfterWarmUp, 0u);
    EXPECT_EQ(deepestAtLastLine, deepestAfterWarmUp);
}

}  // namespace
