#include <gtest/gtest.h>

#include "game_test_names.h"

namespace {

using namespace game_test;

const Lines fetchTowelFromTopOfStairs{"E", "S", "S", "TAKE TOWEL", "N", "N", "W"};

class TakeAndDrop : public testing::TestWithParam<CommandCase> {};

// Given where the items are, when a take or drop phrase is typed, then the item moves
// between the room and the hands only when it is where the phrase needs it, with one answer
// (two where the milk comes into it) and no room shown.
TEST_P(TakeAndDrop, MoveItemsBetweenRoomAndHands) { testing_support::expectCommand(GetParam()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, TakeAndDrop, testing::Values(
    CommandCase{"TakeWhereItLies", script::walkTo(rooms::brothers), "TAKE SWORD", {texts::taken},
                {.locations = {{items::sword, carried}, {items::hook, rooms::brothers}}}},
    CommandCase{"TakeSecondOfTwo", script::walkTo(rooms::brothers), "TAKE HOOK", {texts::taken},
                {.locations = {{items::sword, rooms::brothers}, {items::hook, carried}}}},
    CommandCase{"TakeAgain", script::walkTo(rooms::brothers) + Lines{"TAKE SWORD"}, "TAKE SWORD",
                {texts::cannotTake}, {.locations = {{items::sword, carried}}}},
    CommandCase{"TakeFromAnotherRoom", {}, "TAKE SWORD", {texts::cannotTake},
                {.locations = {{items::sword, rooms::brothers}}}},
    CommandCase{"TakeSpilledGlass", script::milkSpilled(), "TAKE GLASS", {texts::cannotTake},
                {.locations = {{items::glass, outOfPlay}}}},
    CommandCase{"TakeWornSeatbelt", {"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT", "WEAR SEATBELT"},
                "TAKE SEATBELT", {texts::cannotTake}, {.locations = {{items::seatbelt, outOfPlay}}}},
    CommandCase{"DropCarried", script::walkTo(rooms::brothers) + Lines{"TAKE SWORD", "S"}, "DROP SWORD",
                {texts::dropped}, {.locations = {{items::sword, rooms::hallBrothIntersect}}}},
    CommandCase{"DropNotCarried", {}, "DROP SWORD", {texts::cannotDrop},
                {.locations = {{items::sword, rooms::brothers}}}},
    CommandCase{"DropAttachedSword", {"TAKE SHUTTLE", "N", "E", "N", "TAKE SWORD", "PUT SWORD ON SHUTTLE"},
                "DROP SWORD", {texts::cannotDrop},
                {.locations = {{items::sword, outOfPlay}}, .numbers = {{&W::swordOnShuttle, 1}}}},
    CommandCase{"DropWornSeatbelt", {"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT", "WEAR SEATBELT"},
                "DROP SEATBELT", {texts::cannotDrop},
                {.locations = {{items::seatbelt, outOfPlay}}, .numbers = {{&W::seatbeltWorn, 1}}}},
    // The milk.
    CommandCase{"DropGlassAtTopOfStairsSpillsIt", {"TAKE GLASS", "N"}, "DROP GLASS",
                {texts::dropped, texts::milkSpills},
                {.locations = {{items::glass, outOfPlay}},
                 .numbers = {{&W::milkOnStairs, 1}, {&W::milkInTowel, 0}}}},
    CommandCase{"DropGlassInYourRoom", {"TAKE GLASS"}, "DROP GLASS", {texts::dropped},
                {.locations = {{items::glass, rooms::yourRoom}}, .numbers = {{&W::milkOnStairs, 0}}}},
    CommandCase{"DropGlassInSistersRoom", {"TAKE GLASS", "N", "N"}, "DROP GLASS", {texts::dropped},
                {.locations = {{items::glass, rooms::sisters}}, .numbers = {{&W::milkOnStairs, 0}}}},
    CommandCase{"TakeGlassAgainAfterDroppingIt", {"TAKE GLASS", "N", "N", "DROP GLASS"}, "TAKE GLASS",
                {texts::taken}, {.locations = {{items::glass, carried}}}},
    // Not carried, the glass and the towel get the refusal like every other item.
    CommandCase{"DropGlassNotCarried", {"N"}, "DROP GLASS", {texts::cannotDrop},
                {.locations = {{items::glass, rooms::yourRoom}}, .numbers = {{&W::milkOnStairs, 0}}}},
    CommandCase{"DropGlassAfterSpilling", script::milkSpilled(), "DROP GLASS", {texts::cannotDrop},
                {.locations = {{items::glass, outOfPlay}}, .numbers = {{&W::milkOnStairs, 1}}}},
    CommandCase{"DropTowelNotCarried", {"N"}, "DROP TOWEL", {texts::cannotDrop},
                {.locations = {{items::towel, rooms::closet}}}},
    CommandCase{"DropTowelOnSpilledMilk", script::milkSpilled() + fetchTowelFromTopOfStairs, "DROP TOWEL",
                {texts::dropped, texts::towelSoaks},
                {.locations = {{items::towel, rooms::downstairs}},
                 .numbers = {{&W::milkOnStairs, 0}, {&W::milkInTowel, 1}}}},
    CommandCase{"DropTowelAtTopOfStairsWithoutMilk", Lines{"N"} + fetchTowelFromTopOfStairs, "DROP TOWEL", {texts::dropped},
                {.locations = {{items::towel, rooms::topOfStairs}},
                 .numbers = {{&W::milkOnStairs, 0}, {&W::milkInTowel, 0}}}},
    CommandCase{"DropTowelElsewhereWithMilkSpilled", script::milkSpilled() + Lines{"E", "S", "S", "TAKE TOWEL"},
                "DROP TOWEL", {texts::dropped},
                {.locations = {{items::towel, rooms::closet}},
                 .numbers = {{&W::milkOnStairs, 1}, {&W::milkInTowel, 0}}}},
    // Downstairs and in the deposit room items lie like anywhere else.
    CommandCase{"DropValuableDownstairs", script::arrivedDownstairs() + Lines{"TAKE PIPE"}, "DROP PIPE",
                {texts::dropped}, {.locations = {{items::pipe, rooms::downstairs}}}},
    CommandCase{"DropInDepositRoom", script::arrivedDownstairs() + Lines{"S"}, "DROP HOOK",
                {texts::dropped}, {.locations = {{items::hook, rooms::deposit}}}},
    CommandCase{"TakeBackInDepositRoom", script::arrivedDownstairs() + Lines{"TAKE PIPE", "S", "DROP PIPE"},
                "TAKE PIPE", {texts::taken}, {.locations = {{items::pipe, carried}}}},
    CommandCase{"TakeTowelThatSlidDown", script::milkInTowelDownstairs(), "TAKE TOWEL", {texts::taken},
                {.locations = {{items::towel, carried}}, .numbers = {{&W::milkInTowel, 1}}}}),
    CaseName{});
// clang-format on

// Given the milk spilled at the top of the stairs, when the player looks for the glass, then
// it is in no list and cannot be taken.
TEST(MilkPuzzle, SpilledGlassIsGoneFromEveryView) {
    const Lines given = script::milkSpilled();
    const Played played = play(given + Lines{"INV", "L", "TAKE GLASS"});
    EXPECT_EQ(replyTo(played, given.size()), Lines{texts::carrying});
    EXPECT_EQ(replyTo(played, given.size() + 1), Lines{"THE TOP OF THE STAIRS"});
    EXPECT_EQ(replyTo(played, given.size() + 2), Lines{texts::cannotTake});
}

// Given the towel dropped onto the milk after the first ride, when the player looks at the
// top of the stairs and then goes down, then the towel is gone from the stairs and lies
// downstairs, listed before the valuables.
TEST(MilkPuzzle, TowelThatSoakedUpTheMilkIsListedDownstairs) {
    const Lines given = script::arrivedDownstairs() + Lines{"UP"} + fetchTowelFromTopOfStairs;
    const Played played = play(given + Lines{"DROP TOWEL", "L", "D"});
    EXPECT_EQ(replyTo(played, given.size()), (Lines{texts::dropped, texts::towelSoaks}));
    EXPECT_EQ(replyTo(played, given.size() + 1), Lines{"THE TOP OF THE STAIRS"});
    EXPECT_EQ(
        replyTo(played, given.size() + 2),
        (Lines{"DOWNSTAIRS!", "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND.", "THE TOWEL IS HERE.",
               "THE NUGGETS ARE HERE.", "THE BAR OF GOLD IS HERE.", "THE PIPE IS HERE.", "THE DIAMOND IS HERE."}));
}

// Given the milk in the towel, when it is taken back out at the top of the stairs, then the
// glass lies there with the stairs still dry, and must be taken and dropped to spill again.
TEST(MilkPuzzle, MilkGoesRoundFromGlassToStairsToTowelAndBack) {
    const Lines given = script::milkInTowelDownstairs() + Lines{"TAKE TOWEL", "UP"};
    const Played played = play(given + Lines{"REMOVE MILK", "L", "TAKE GLASS", "DROP GLASS"});
    ASSERT_EQ(played.exchanges.size(), given.size() + 5);
    EXPECT_EQ(replyTo(played, given.size()), Lines{"THE MILK DRIPS FROM THE TOWEL AND ON TO THE FLOOR."});
    EXPECT_EQ(replyTo(played, given.size() + 1), (Lines{"THE TOP OF THE STAIRS", "THE GLASS IS HERE."}));
    EXPECT_EQ(replyTo(played, given.size() + 2), Lines{texts::taken});
    EXPECT_EQ(replyTo(played, given.size() + 3), (Lines{texts::dropped, texts::milkSpills}));
    testing_support::expectState(played.state, {.locations = {{items::glass, outOfPlay}, {items::towel, carried}},
                                                .numbers = {{&W::milkOnStairs, 1}, {&W::milkInTowel, 0}}});
}

}  // namespace
