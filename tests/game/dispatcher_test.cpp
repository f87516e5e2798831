#include <gtest/gtest.h>

#include "game_test_names.h"

namespace {

using namespace game_test;

class Dispatcher : public testing::TestWithParam<CommandCase> {};

// Given the state the lines before it left, when a line that the room does not take is
// typed, then the dispatcher's first matching step answers it (or nothing does), the prompt
// comes back without the room, and only that step's effects are made.
TEST_P(Dispatcher, RoutesByTheFirstMatchingStep) { testing_support::expectCommand(GetParam()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, Dispatcher, testing::Values(
    // "GET" is refused, whatever follows it.
    CommandCase{"GetItemHere", script::walkTo(rooms::brothers), "GET SWORD", {texts::useTake},
                {.locations = {{items::sword, rooms::brothers}}}},
    CommandCase{"GetAlone", {}, "GET", {texts::useTake}, {.locations = {{items::shuttle, rooms::yourRoom}}}},
    CommandCase{"GetAway", {}, "GETAWAY", {texts::useTake}},
    // "INV" lists the inventory, whatever follows it.
    CommandCase{"Inv", {}, "INV", {texts::carrying}},
    CommandCase{"Inventory", {"TAKE GLASS"}, "INVENTORY", {texts::carrying, "THE GLASS."}},
    CommandCase{"InvX", {}, "INVX", {texts::carrying}},
    // "TAKE", "DROP" and "REMOVE" own every line they begin, and refuse what they cannot do.
    CommandCase{"TakeAlone", {}, "TAKE", {texts::cannotTake}},
    CommandCase{"Taken", {}, "TAKEN", {texts::cannotTake}},
    CommandCase{"TakeTwoBlanks", {}, "TAKE  SHUTTLE", {texts::cannotTake},
                {.locations = {{items::shuttle, rooms::yourRoom}}}},
    CommandCase{"DropAlone", {"TAKE SHUTTLE"}, "DROP", {texts::cannotDrop}},
    CommandCase{"DropX", {"TAKE SHUTTLE"}, "DROPX", {texts::cannotDrop}},
    CommandCase{"DropTwoBlanks", {"TAKE SHUTTLE"}, "DROP  SHUTTLE", {texts::cannotDrop},
                {.locations = {{items::shuttle, carried}}}},
    CommandCase{"Removed", {}, "REMOVED", {texts::cannotRemove}},
    CommandCase{"RemoveThenDrop", {"TAKE SHUTTLE"}, "REMOVEDROP SHUTTLE", {texts::cannotRemove},
                {.locations = {{items::shuttle, carried}}}},
    CommandCase{"TakeThenInv", {}, "TAKEINV", {texts::cannotTake}},
    // Lower case, near misses and the empty line pass every step and print nothing.
    CommandCase{"DropLowerCase", {"TAKE SHUTTLE"}, "drop shuttle", {}, {.locations = {{items::shuttle, carried}}}},
    CommandCase{"TakeLowerCase", {}, "take shuttle", {}, {.locations = {{items::shuttle, rooms::yourRoom}}}},
    CommandCase{"Empty", {}, "", {}},
    CommandCase{"Dro", {"TAKE SHUTTLE"}, "DRO", {}},
    CommandCase{"Northwest", {}, "NORTHWEST", {}},
    CommandCase{"Ne", {}, "NE", {}},
    CommandCase{"WinOutsideTheDepositRoom", {}, "WIN", {}},
    CommandCase{"DepositOutsideTheDepositRoom", script::arrivedDownstairs() + Lines{"TAKE PIPE"},
                "DEPOSIT PIPE", {}, {.locations = {{items::pipe, carried}}, .numbers = {{&W::score, 0}}}},
    // Wearing and attaching take their line only with both things in hand; otherwise silence.
    CommandCase{"WearWithoutShuttle", script::walkTo(rooms::sisters) + Lines{"TAKE SEATBELT"},
                "WEAR SEATBELT", {},
                {.locations = {{items::seatbelt, carried}}, .numbers = {{&W::seatbeltWorn, 0}}}},
    CommandCase{"PutWithoutShuttle", script::walkTo(rooms::brothers) + Lines{"TAKE SWORD"},
                "PUT SWORD ON SHUTTLE", {},
                {.locations = {{items::sword, carried}}, .numbers = {{&W::swordOnShuttle, 0}}}},
    // Compass words without an exit are walls; up and down are not.
    CommandCase{"SouthFromYourRoom", {}, "S", {texts::wall}, {.room = rooms::yourRoom}},
    CommandCase{"WestLongFromTheCloset", script::walkTo(rooms::closet), "WEST", {texts::wall},
                {.room = rooms::closet}},
    CommandCase{"DownFromYourRoom", {}, "D", {}},
    CommandCase{"UpFromTheTopOfTheStairs", {"N"}, "UP", {}, {.room = rooms::topOfStairs}},
    // Examining needs the exact phrase and the item in hand.
    CommandCase{"ExamineAlone", {"TAKE GLASS"}, "EXAMINE", {}},
    CommandCase{"ExamineUnknown", {}, "EXAMINE LAMP", {}},
    CommandCase{"ExamineItemLyingHere", script::walkTo(rooms::brothers), "EXAMINE SWORD", {}},
    CommandCase{"ExamineTwoBlanks", {"TAKE GLASS"}, "EXAMINE  GLASS", {}},
    CommandCase{"ExamineCarried", {"TAKE GLASS"}, "EXAMINE GLASS",
                {"THIS GLASS IS FULL OF FREEZING COLD MILK AND LOOKS LIKE IT COULD BE SLIPPERY!"}}),
    CaseName{});
// clang-format on

}  // namespace
