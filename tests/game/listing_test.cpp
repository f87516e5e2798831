#include <gtest/gtest.h>

#include "game_test_names.h"

namespace {

using namespace game_test;

const Lines gassedWithHookAndGlass{"TAKE SHUTTLE", "TAKE GLASS", "N", "E", "N",
                                   "TAKE HOOK",    "S",          "S", "E", "GAS SHUTTLE"};

class Inventory : public testing::TestWithParam<CommandCase> {};

// Given what the player carries, when INV is typed, then the heading and one line per
// carried item follow in item order, whatever the order of taking.
TEST_P(Inventory, ListsCarriedItemsInItemOrder) { testing_support::expectCommand(GetParam()); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, Inventory, testing::Values(
    CommandCase{"NothingCarried", {}, "INV", {texts::carrying}},
    CommandCase{"TakenInAnotherOrder", {"TAKE GLASS", "TAKE SHUTTLE"}, "INV",
                {texts::carrying, "THE SHUTTLE.", "THE GLASS."}},
    CommandCase{"GassedShuttleInItsPlace", gassedWithHookAndGlass, "INV",
                {texts::carrying, "THE HOOK.", "YOUR SHUTTLE HAS GAS IN IT!", "THE GLASS."}},
    CommandCase{"GassedShuttleDropped", gassedWithHookAndGlass + Lines{"DROP SHUTTLE"}, "INV",
                {texts::carrying, "THE HOOK.", "THE GLASS."}},
    CommandCase{"WornAndAttachedAreMissing",
                {"TAKE SHUTTLE", "N", "N", "TAKE SEATBELT", "WEAR SEATBELT", "S", "E", "N", "TAKE SWORD",
                 "PUT SWORD ON SHUTTLE"},
                "INV", {texts::carrying, "THE SHUTTLE."}},
    CommandCase{"EverythingFromUpstairs", script::carryingEverythingUpstairs(), "INV",
                {texts::carrying, "THE SEATBELT.", "THE SWORD.", "THE HOOK.", "THE SHUTTLE.", "THE GLASS.",
                 "THE AIRBAG.", "THE TOWEL."}},
    CommandCase{"DepositedAreMissing", script::inDepositRoomWithValuables() + Lines{"DEPOSIT PIPE"}, "INV",
                {texts::carrying, "THE HOOK.", "THE SHUTTLE.", "THE AIRBAG.", "THE NUGGETS.", "THE BAR OF GOLD.",
                 "THE DIAMOND."}}),
    CaseName{});
// clang-format on

// Given the gassed shuttle dropped in the bathroom, when the room is shown again, then it
// lies there as a plain shuttle.
TEST(RoomList, DroppedGassedShuttleIsListedPlainly) {
    testing_support::expectCommand({"GassedShuttle",
                                    gassedWithHookAndGlass + Lines{"DROP SHUTTLE"},
                                    "L",
                                    {"THE BATHROOM", "", "IT SMELLS LIKE GASOLINE IN HERE.", "THE SHUTTLE IS HERE."}});
}

class Examine : public testing::TestWithParam<CommandCase> {};

// Given the item carried, when its examine phrase is typed, then its one fixed text is
// printed, whatever state the item is in.
TEST_P(Examine, DescribesACarriedItem) { testing_support::expectCommand(GetParam()); }

const Lines upstairs = script::carryingEverythingUpstairs();
const Lines downstairs =
    script::arrivedDownstairs() + Lines{"TAKE NUGGETS", "TAKE BAR OF GOLD", "TAKE PIPE", "TAKE DIAMOND"};
constexpr const char* money = "PURELY MONEY,DEPOSIT THIS IN THE MACHINE FOR POINTS.";
constexpr const char* glassText = "THIS GLASS IS FULL OF FREEZING COLD MILK AND LOOKS LIKE IT COULD BE SLIPPERY!";
constexpr const char* shuttleText = "THIS SHUTTLE CAN BE ROAD DOWN STAIRS AND COULD HAVE A SWORD ATTACHED TO IT.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Items, Examine, testing::Values(
    CommandCase{"Seatbelt", upstairs, "EXAMINE SEATBELT",
                {"THIS BELT CAN BE WORN WHILE RIDING THE SHUTTLE DOWN THE STAIRS."}},
    CommandCase{"Sword", upstairs, "EXAMINE SWORD",
                {"THIS SWORD IS VERY SHARP! IT LOOKS LIKE IT CAN BE PUT ON A SHUTTLE."}},
    CommandCase{"Hook", upstairs, "EXAMINE HOOK",
                {"THIS HOOK IS SO SHARP IT LOOKS AS THOUGH IT COULD CATCH FLAMES TO PREVENT FIRE!"}},
    CommandCase{"Shuttle", upstairs, "EXAMINE SHUTTLE", {shuttleText}},
    CommandCase{"GassedShuttle", gassedWithHookAndGlass, "EXAMINE SHUTTLE", {shuttleText}},
    CommandCase{"Glass", upstairs, "EXAMINE GLASS", {glassText}},
    CommandCase{"GlassAfterTheMilkCameBack",
                script::milkInTowelDownstairs() + Lines{"TAKE TOWEL", "REMOVE MILK", "TAKE GLASS"},
                "EXAMINE GLASS", {glassText}},
    CommandCase{"Airbag", upstairs, "EXAMINE AIRBAG",
                {"THIS BAG WILL SAVE YOU FROM A RIDE DOWN STAIRS ON SOME FREEZING COLD MILK."}},
    CommandCase{"Towel", upstairs, "EXAMINE TOWEL", {"THIS TOWEL CAN CONTAIN MILK FROM A FULL GLASS!"}},
    CommandCase{"Nuggets", downstairs, "EXAMINE NUGGETS", {money}},
    CommandCase{"BarOfGold", downstairs, "EXAMINE BAR OF GOLD", {money}},
    CommandCase{"Pipe", downstairs, "EXAMINE PIPE", {"A GOLDEN PIPE,YOUR PRIZE FOR KILLING THE MAN."}},
    CommandCase{"Diamond", downstairs, "EXAMINE DIAMOND",
                {"AN AWESOME 3 POUND DIAMOND! THE SECRET TO THE SHUTTLE'S SPEED AND CONTROL!"}}),
    CaseName{});
// clang-format on

}  // namespace
