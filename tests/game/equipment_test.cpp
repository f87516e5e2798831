#include <gtest/gtest.h>

#include "game_test_names.h"

namespace {

using namespace game_test;

constexpr const char* wears = "NICE OF YOU TO BE SAFE ON YOUR RIDE IN THE SHUTTLE.";
constexpr const char* attaches = "THE SWORD ATTACHES NICELY TO THE FRONT OF YOUR SHUTTLE.";
constexpr const char* gassed = "IT'S ALL GASED UP!";
constexpr const char* drips = "THE MILK DRIPS FROM THE TOWEL AND ON TO THE FLOOR.";

// In the sister's room with the shuttle and the seatbelt in hand.
const Lines readyToWear{"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT"};
// In the brother's room with the shuttle and the sword in hand.
const Lines readyToAttach{"TAKE SHUTTLE", "N", "E", "N", "TAKE SWORD"};
// In the bathroom with the shuttle in hand.
const Lines readyToGas{"TAKE SHUTTLE", "N", "E", "S", "E"};

class Equipment : public testing::TestWithParam<CommandCase> {};

// Given what is carried, worn and attached, when an equipment line is typed, then it acts
// only with its conditions met, and a removal always answers.
TEST_P(Equipment, WearAttachGasAndRemove) { testing_support::expectCommand(GetParam()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, Equipment, testing::Values(
    // The seatbelt.
    CommandCase{"WearSeatbelt", readyToWear, "WEAR SEATBELT", {wears},
                {.locations = {{items::seatbelt, outOfPlay}}, .numbers = {{&W::seatbeltWorn, 1}}}},
    CommandCase{"WearTwice", readyToWear + Lines{"WEAR SEATBELT"}, "WEAR SEATBELT", {},
                {.locations = {{items::seatbelt, outOfPlay}}, .numbers = {{&W::seatbeltWorn, 1}}}},
    CommandCase{"WearWithShuttleLyingHere", {"TAKE SHUTTLE", "N", "N", "DROP SHUTTLE", "TAKE SEATBELT"},
                "WEAR SEATBELT", {},
                {.locations = {{items::seatbelt, carried}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    CommandCase{"RemoveWornSeatbeltElsewhere", readyToWear + Lines{"WEAR SEATBELT", "S"}, "REMOVE SEATBELT",
                {"IT FALLS TO THE FLOOR."},
                {.locations = {{items::seatbelt, rooms::topOfStairs}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    CommandCase{"RemoveSeatbeltTwice", readyToWear + Lines{"WEAR SEATBELT", "REMOVE SEATBELT"},
                "REMOVE SEATBELT", {texts::cannotRemove},
                {.locations = {{items::seatbelt, rooms::sisters}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    CommandCase{"WearAgainWithoutTakingIt", readyToWear + Lines{"WEAR SEATBELT", "REMOVE SEATBELT"},
                "WEAR SEATBELT", {},
                {.locations = {{items::seatbelt, rooms::sisters}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    CommandCase{"RemoveSeatbeltCarriedNotWorn", readyToWear, "REMOVE SEATBELT", {texts::cannotRemove},
                {.locations = {{items::seatbelt, carried}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    // The sword.
    CommandCase{"PutSwordOnShuttle", readyToAttach, "PUT SWORD ON SHUTTLE", {attaches},
                {.locations = {{items::sword, outOfPlay}}, .numbers = {{&W::swordOnShuttle, 1}}}},
    CommandCase{"PutTwice", readyToAttach + Lines{"PUT SWORD ON SHUTTLE"}, "PUT SWORD ON SHUTTLE", {},
                {.locations = {{items::sword, outOfPlay}}, .numbers = {{&W::swordOnShuttle, 1}}}},
    CommandCase{"PutWithShuttleLyingHere", {"TAKE SHUTTLE", "N", "E", "N", "DROP SHUTTLE", "TAKE SWORD"},
                "PUT SWORD ON SHUTTLE", {},
                {.locations = {{items::sword, carried}}, .numbers = {{&W::swordOnShuttle, 0}}}},
    CommandCase{"RemoveSwordAwayFromTheShuttle",
                readyToAttach + Lines{"PUT SWORD ON SHUTTLE", "DROP SHUTTLE", "S"}, "REMOVE SWORD",
                {"IT FALLS OFF THE SHUTTLE."},
                {.locations = {{items::sword, rooms::hallBrothIntersect}, {items::shuttle, rooms::brothers}},
                 .numbers = {{&W::swordOnShuttle, 0}}}},
    CommandCase{"RemoveSwordNotAttached", readyToAttach, "REMOVE SWORD", {texts::cannotRemove},
                {.locations = {{items::sword, carried}}}},
    // Other removals.
    CommandCase{"RemoveAlone", {}, "REMOVE", {texts::cannotRemove}},
    CommandCase{"RemoveOtherItem", script::walkTo(rooms::brothers) + Lines{"TAKE HOOK"}, "REMOVE HOOK",
                {texts::cannotRemove}, {.locations = {{items::hook, carried}}}},
    CommandCase{"RemoveWithLettersAfter", readyToWear + Lines{"WEAR SEATBELT"}, "REMOVESEATBELT",
                {texts::cannotRemove}, {.numbers = {{&W::seatbeltWorn, 1}}}},
    // Gas, in the bathroom only.
    CommandCase{"GasShuttle", readyToGas, "GAS SHUTTLE", {gassed}, {.numbers = {{&W::shuttleGassed, 1}}}},
    CommandCase{"GasTwice", readyToGas + Lines{"GAS SHUTTLE"}, "GAS SHUTTLE", {},
                {.numbers = {{&W::shuttleGassed, 1}}}},
    CommandCase{"GasWithoutShuttle", script::walkTo(rooms::bathroom), "GAS SHUTTLE", {},
                {.numbers = {{&W::shuttleGassed, 0}}}},
    CommandCase{"GasWithShuttleLyingHere", readyToGas + Lines{"DROP SHUTTLE"}, "GAS SHUTTLE", {},
                {.numbers = {{&W::shuttleGassed, 0}}}},
    CommandCase{"GasInAnotherRoom", {"TAKE SHUTTLE", "N", "E", "S"}, "GAS SHUTTLE", {},
                {.numbers = {{&W::shuttleGassed, 0}}}},
    CommandCase{"GasWithTrailingBlank", readyToGas, "GAS SHUTTLE ", {}, {.numbers = {{&W::shuttleGassed, 0}}}},
    // The milk in the towel.
    CommandCase{"RemoveMilkFromDryTowel", script::walkTo(rooms::closet) + Lines{"TAKE TOWEL"}, "REMOVE MILK",
                {texts::cannotRemove}, {.locations = {{items::glass, rooms::yourRoom}}}},
    CommandCase{"RemoveMilkFromTowelLyingHere", script::milkInTowelDownstairs(), "REMOVE MILK",
                {texts::cannotRemove},
                {.locations = {{items::glass, outOfPlay}}, .numbers = {{&W::milkInTowel, 1}}}},
    CommandCase{"RemoveMilk", script::milkInTowelDownstairs() + Lines{"TAKE TOWEL"}, "REMOVE MILK", {drips},
                {.locations = {{items::glass, rooms::downstairs}, {items::towel, carried}},
                 .numbers = {{&W::milkInTowel, 0}, {&W::milkOnStairs, 0}}}},
    CommandCase{"RemoveMilkAtTopOfStairsLeavesStairsDry",
                script::milkInTowelDownstairs() + Lines{"TAKE TOWEL", "UP"}, "REMOVE MILK", {drips},
                {.locations = {{items::glass, rooms::topOfStairs}},
                 .numbers = {{&W::milkInTowel, 0}, {&W::milkOnStairs, 0}}}}),
    CaseName{});
// clang-format on

}  // namespace
