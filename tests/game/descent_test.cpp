#include <gtest/gtest.h>

#include <algorithm>

#include "game_test_names.h"

namespace {

using namespace game_test;

constexpr const char* start = "YOU START YOUR DESCENT DOWN THE STAIRS! GOOD LUCK!";
const Lines lockedSeatbelt{"YOUR SHUTTLE CRASHES AND YOU CANNOT ESCAPE BECAUSE OF A LOCKED SEATBELT."};
const Lines haltOnTopStep{"THE SHUTTLE COMES TO A HALT ON THE TOP STEP.",
                          "A MAN FROM DOWN STAIRS COMES INTO VIEW AND FINISHES THE GAME WITH HIS FIST."};
const Lines gasDoesNoGood{"THE GAS IN THE SHUTTLE DOES NO GOOD AS THE SHUTTLE SLIDES DOWNSTAIRS.",
                          "THE MAN KILLS YOU EASILY AS HE STABS YOU IN THE FACE."};
const Lines landAndStabbed{"THE GAS MAKES THE SHUTTLE GO FAST WHILE IT SLIDES ON THE MILK AND YOU LAND",
                           "DOWNSTAIRS. THE MAN FINDS YOU AND STABS YOU IN THE FACE!"};
const Lines pipeTouchesGas{"YOU FLY DOWNSTAIRS SLIDING ON COLD MILK AND GAS!",
                           "THE SWORD STABS THROUGH THE MAN WHILE HE IS SMOKING A PIPE!",
                           "YOU TRY TO CATCH IT,BUT THE PIPE TOUCHES SOME GAS!"};
const Lines bashIntoWall{"YOU FLY DOWNSTAIRS SLIDING ON COLD MILK AND GAS!",
                         "THE SWORD STABS THE MAN AND YOUR HOOK CATCHES HIS PIPE!",
                         "YOU BASH INTO THE WALL BECAUSE YOU DIDN'T STOP!"};
const Lines successfulRide{"THE SHUTTLE RUNS ON GAS AND SLIDES ON MILK AS IT FLIES DOWNSTAIRS.",
                           "YOUR SWORD STABS THE MAN AND HE TOSSES THE PIPE ONTO YOUR HOOK.",
                           "YOU SLAM INTO THE AIR BAG AS YOU HIT DOWNSTAIRS,SAFELY!!!",
                           "BY THE WAY,YOU USED ALL THE GAS UP ON THE STAIRS.",
                           "THE SHUTTLE FALLS OPEN AND YOUR LONG LOST DIAMOND SLIDES OUT."};
const Lines downstairsOnFirstArrival{"DOWNSTAIRS!",           "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND.",
                                     "THE NUGGETS ARE HERE.", "THE BAR OF GOLD IS HERE.",
                                     "THE PIPE IS HERE.",     "THE DIAMOND IS HERE."};

// The full preparation with one of its lines left out.
Lines preparedWithout(const std::string& line) {
    Lines lines = script::preparedAtTopOfStairs();
    const auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << line;
    lines.erase(found);
    return lines;
}

struct RideCase {
    std::string name;
    Lines given;       // ends at the top of the stairs
    std::string line;  // D or DOWN
    Lines story;       // after the start line
};

void PrintTo(const RideCase& c, std::ostream* os) { *os << c.name; }

class FailedRide : public testing::TestWithParam<RideCase> {};

// Given a preparation that lacks something, when the player rides down, then the start
// line and that row's story are printed and the program ends right there: no prompt
// follows, the next line is never read, and the exit status is 0.
TEST_P(FailedRide, TellsItsStoryAndEndsTheProgram) {
    const RideCase& c = GetParam();
    const Played played = play(c.given + Lines{c.line, "L"});
    EXPECT_EQ(played.status, 0);
    EXPECT_TRUE(played.finished);
    EXPECT_EQ(played.keysLeft, 2u) << "the line after the ride was read";
    ASSERT_EQ(played.exchanges.size(), c.given.size() + 1);
    EXPECT_EQ(played.exchanges.back().echo, c.line);
    EXPECT_EQ(replyTo(played, c.given.size()), Lines{start} + c.story);
    EXPECT_EQ(played.state.hasDescended, 0);
}

const Lines spilledThenSoaked =
    script::preparedAtTopOfStairs() + Lines{"E", "S", "S", "TAKE TOWEL", "N", "N", "W", "DROP TOWEL"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, FailedRide, testing::Values(
    RideCase{"SeatbeltWornWithAllElseReady",
             script::preparedAtTopOfStairs() + Lines{"N", "TAKE SEATBELT", "WEAR SEATBELT", "S"}, "D",
             lockedSeatbelt},
    RideCase{"SeatbeltWornWithoutGas", {"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT", "WEAR SEATBELT", "S"}, "D",
             lockedSeatbelt},
    RideCase{"ShuttleAlone", {"TAKE SHUTTLE", "N"}, "D", haltOnTopStep},
    RideCase{"AllButGas", preparedWithout("GAS SHUTTLE"), "DOWN", haltOnTopStep},
    RideCase{"SeatbeltCarriedNotWornWithoutGas", {"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT", "S"}, "D",
             haltOnTopStep},
    RideCase{"GlassCarriedNotSpilled", preparedWithout("DROP GLASS"), "D", gasDoesNoGood},
    RideCase{"MilkSoakedUpByTheTowel", spilledThenSoaked, "D", gasDoesNoGood},
    RideCase{"SwordCarriedNotAttached", preparedWithout("PUT SWORD ON SHUTTLE"), "D", landAndStabbed},
    RideCase{"SwordAttachedThenRemoved", script::preparedAtTopOfStairs() + Lines{"REMOVE SWORD", "TAKE SWORD"},
             "D", landAndStabbed},
    RideCase{"NoHook", preparedWithout("TAKE HOOK"), "D", pipeTouchesGas},
    RideCase{"HookLyingAtTopOfStairs", script::preparedAtTopOfStairs() + Lines{"DROP HOOK"}, "D",
             pipeTouchesGas},
    RideCase{"NoAirbag", preparedWithout("TAKE AIRBAG"), "DOWN", bashIntoWall},
    RideCase{"AirbagLyingAtTopOfStairs", script::preparedAtTopOfStairs() + Lines{"DROP AIRBAG"}, "D",
             bashIntoWall}),
    CaseName{});
// clang-format on

class SuccessfulRide : public testing::TestWithParam<std::string> {};

// Given the full preparation, when the player rides down, then the ride's lines are followed
// by the downstairs room with the four valuables, the prompt comes back, the ride is marked
// as done and its gas used up, and everything else stays as it was.
TEST_P(SuccessfulRide, ArrivesDownstairs) {
    const Lines given = script::preparedAtTopOfStairs();
    const Played played = play(given + Lines{GetParam()});
    ASSERT_EQ(played.exchanges.size(), given.size() + 2);
    EXPECT_EQ(replyTo(played, given.size()), Lines{start} + successfulRide + downstairsOnFirstArrival);
    testing_support::expectState(played.state, {.locations = {{items::shuttle, carried},
                                                              {items::hook, carried},
                                                              {items::airbag, carried},
                                                              {items::sword, outOfPlay},
                                                              {items::glass, outOfPlay},
                                                              {items::seatbelt, rooms::sisters},
                                                              {items::nuggets, rooms::downstairs},
                                                              {items::barOfGold, rooms::downstairs},
                                                              {items::pipe, rooms::downstairs},
                                                              {items::diamond, rooms::downstairs}},
                                                .numbers = {{&W::hasDescended, 1},
                                                            {&W::shuttleGassed, 0},
                                                            {&W::swordOnShuttle, 1},
                                                            {&W::milkOnStairs, 1},
                                                            {&W::seatbeltWorn, 0},
                                                            {&W::score, 0}},
                                                .room = rooms::downstairs});
}

INSTANTIATE_TEST_SUITE_P(BothSpellings, SuccessfulRide, testing::Values("D", "DOWN"));

class AtTheTopOfTheStairs : public testing::TestWithParam<CommandCase> {};

// Given the top of the stairs, when down is typed without the shuttle or after the first
// ride, then the player is refused or simply walks down, and no ride is told.
TEST_P(AtTheTopOfTheStairs, DownWithoutARide) { testing_support::expectCommand(GetParam()); }

const Lines downAgain{"DOWNSTAIRS!", "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND."};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AtTheTopOfTheStairs, testing::Values(
    CommandCase{"NoShuttle", {"N"}, "D", {texts::needShuttle},
                {.numbers = {{&W::hasDescended, 0}}, .room = rooms::topOfStairs}},
    CommandCase{"ShuttleLyingHere", {"TAKE SHUTTLE", "N", "DROP SHUTTLE"}, "DOWN", {texts::needShuttle},
                {.locations = {{items::shuttle, rooms::topOfStairs}}, .room = rooms::topOfStairs}},
    CommandCase{"AfterTheRideWithoutShuttle", script::arrivedDownstairs() + Lines{"UP", "DROP SHUTTLE"}, "D",
                {texts::needShuttle}, {.room = rooms::topOfStairs}},
    CommandCase{"AfterTheRide", script::arrivedDownstairs() + Lines{"UP"}, "D",
                downAgain + Lines{"THE NUGGETS ARE HERE.", "THE BAR OF GOLD IS HERE.", "THE PIPE IS HERE.",
                                  "THE DIAMOND IS HERE."},
                {.numbers = {{&W::hasDescended, 1}}, .room = rooms::downstairs}},
    CommandCase{"AfterTheRideWithNothingLeftDownstairs",
                script::arrivedDownstairs() +
                    Lines{"TAKE NUGGETS", "TAKE BAR OF GOLD", "TAKE PIPE", "TAKE DIAMOND", "UP"},
                "DOWN", downAgain, {.room = rooms::downstairs}},
    // Gas bought again after the ride is never used: the player walks down with it.
    CommandCase{"AfterTheRideWithGasAgain",
                script::arrivedDownstairs() + Lines{"UP", "E", "S", "E", "GAS SHUTTLE", "W", "N", "W"}, "D",
                downAgain + Lines{"THE NUGGETS ARE HERE.", "THE BAR OF GOLD IS HERE.", "THE PIPE IS HERE.",
                                  "THE DIAMOND IS HERE."},
                {.numbers = {{&W::shuttleGassed, 1}, {&W::hasDescended, 1}}, .room = rooms::downstairs}},
    // After the ride the shuttle is plain again; the hook and the airbag are still in hand.
    CommandCase{"InventoryAfterTheRide", script::arrivedDownstairs(), "INV",
                {texts::carrying, "THE HOOK.", "THE SHUTTLE.", "THE AIRBAG."}},
    CommandCase{"NorthDownstairs", script::arrivedDownstairs(), "NORTH", {texts::wall},
                {.room = rooms::downstairs}}),
    CaseName{});
// clang-format on

}  // namespace
