#include <gtest/gtest.h>

#include <map>

#include "game_test_names.h"
#include "headless.h"

namespace {

using namespace game_test;
using testing_support::GameHarness;
using testing_support::SoundLog;

struct OrderCase {
    std::string name;
    std::vector<std::string> items;  // the names, in the order they are deposited
    std::vector<int> sums;           // the score after each
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// The note each deposit's music plays six times.
const std::map<std::string, char> noteOf{{"BAR OF GOLD", 'B'}, {"NUGGETS", 'A'}, {"PIPE", 'C'}, {"DIAMOND", 'D'}};

class Deposits : public testing::TestWithParam<OrderCase> {};

// Given the four valuables carried into the deposit room, when they are deposited in some
// order, then each deposit answers with the running score alone (one blank between SCORE
// and the digits, as the number is written with its sign place) and queues its six notes,
// and WIN then wins.
TEST_P(Deposits, ScoreRunningSumsAndPlayTheirMusic) {
    const OrderCase& c = GetParam();
    GameHarness h;
    const SoundLog log(h.session, h.host);
    Lines lines = script::inDepositRoomWithValuables();
    const std::size_t first = lines.size();
    for (const std::string& item : c.items) lines.push_back("DEPOSIT " + item);
    h.host.type(testing_support::keysFor(lines));
    EXPECT_EQ(h.runGame(), 0);

    const auto ex = testing_support::exchanges(h.host.lines());
    ASSERT_EQ(ex.size(), lines.size() + 1);
    for (std::size_t k = 0; k < c.items.size(); ++k) {
        SCOPED_TRACE(c.items[k]);
        EXPECT_EQ(ex[first + k].output, Lines{"SCORE " + std::to_string(c.sums[k])});
    }
    EXPECT_EQ(h.state().score, 100);

    // The score lines still on the screen, cell by cell: SCORE, a blank, the digits, a blank.
    for (std::size_t k = 0; k < c.items.size(); ++k) {
        const int row = 24 - 2 * static_cast<int>(c.items.size() - k);
        const std::string expected = "SCORE " + std::to_string(c.sums[k]) + " ";
        SCOPED_TRACE(expected);
        EXPECT_EQ(std::string(h.screen().rowText(row)), expected + std::string(80 - expected.size(), ' '));
    }

    // Six notes per deposit, each group queued right after its score line.
    ASSERT_EQ(log.queued().size(), 6 * c.items.size());
    for (std::size_t k = 0; k < c.items.size(); ++k) {
        SCOPED_TRACE(c.items[k]);
        const auto notes = testing_support::halfNotesDownTheOctaves(noteOf.at(c.items[k]));
        for (std::size_t n = 0; n < 6; ++n) {
            const auto& queued = log.queued()[6 * k + n];
            EXPECT_EQ(queued.entry, notes[n]) << "note " << n;
            ASSERT_GT(queued.rowsBefore, 0u);
            EXPECT_EQ(h.host.lines()[queued.rowsBefore - 1], "SCORE " + std::to_string(c.sums[k]));
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Orders, Deposits, testing::Values(
    OrderCase{"TableOrder", {"BAR OF GOLD", "NUGGETS", "PIPE", "DIAMOND"}, {20, 70, 90, 100}},
    OrderCase{"Reversed", {"DIAMOND", "PIPE", "NUGGETS", "BAR OF GOLD"}, {10, 30, 80, 100}},
    OrderCase{"NuggetsFirst", {"NUGGETS", "DIAMOND", "BAR OF GOLD", "PIPE"}, {50, 60, 80, 100}}),
    CaseName{});
// clang-format on

class DepositRoom : public testing::TestWithParam<CommandCase> {};

// Given the deposit room, when a line other than a scoring deposit is typed, then the room
// answers as its own commands and the dispatcher say, and the score stays.
TEST_P(DepositRoom, AnswersLikeAnyRoomBesidesTheMachine) { testing_support::expectCommand(GetParam()); }

const Lines inRoom = script::inDepositRoomWithValuables();
const Lines at90 = inRoom + Lines{"DEPOSIT BAR OF GOLD", "DEPOSIT NUGGETS", "DEPOSIT PIPE"};
constexpr const char* niceTry = "NICE TRY WISE GUY.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DepositRoom, testing::Values(
    CommandCase{"WinAtZero", inRoom, "WIN", {niceTry}, {.numbers = {{&W::score, 0}}}},
    CommandCase{"WinAt90", at90, "WIN", {niceTry},
                {.locations = {{items::diamond, carried}}, .numbers = {{&W::score, 90}}, .room = rooms::deposit}},
    CommandCase{"WinLowerCase", at90, "win", {}, {.numbers = {{&W::score, 90}}}},
    CommandCase{"SecondDepositOfTheSameItem", inRoom + Lines{"DEPOSIT NUGGETS"}, "DEPOSIT NUGGETS", {},
                {.locations = {{items::nuggets, outOfPlay}}, .numbers = {{&W::score, 50}}}},
    CommandCase{"DepositItemLyingHere", inRoom + Lines{"DROP NUGGETS"}, "DEPOSIT NUGGETS", {},
                {.locations = {{items::nuggets, rooms::deposit}}, .numbers = {{&W::score, 0}}}},
    CommandCase{"DepositSomethingElse", inRoom, "DEPOSIT HOOK", {},
                {.locations = {{items::hook, carried}}, .numbers = {{&W::score, 0}}}},
    CommandCase{"DepositOtherWords", inRoom, "DEPOSIT GOLD", {}, {.numbers = {{&W::score, 0}}}},
    CommandCase{"DepositDoubledBlank", inRoom, "DEPOSIT  PIPE", {},
                {.locations = {{items::pipe, carried}}, .numbers = {{&W::score, 0}}}},
    CommandCase{"DepositLowerCase", inRoom, "deposit pipe", {}, {.numbers = {{&W::score, 0}}}},
    CommandCase{"DepositTrailingBlank", inRoom, "DEPOSIT PIPE ", {}, {.numbers = {{&W::score, 0}}}},
    CommandCase{"NorthLeads", inRoom, "N",
                {"DOWNSTAIRS!", "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND."}, {.room = rooms::downstairs}},
    CommandCase{"NorthLongLeads", inRoom + Lines{"DROP PIPE"}, "NORTH",
                {"DOWNSTAIRS!", "THE SOUND,OF TAPS,CAN BE HEARD FROM ALL AROUND."}, {.room = rooms::downstairs}},
    CommandCase{"BackSouthListsWhatWasDropped", inRoom + Lines{"DROP HOOK", "N"}, "S",
                {"DEPOSIT ROOM", "THE HOOK IS HERE."},
                {.locations = {{items::hook, rooms::deposit}}, .room = rooms::deposit}},
    CommandCase{"LookAfterADeposit", inRoom + Lines{"DEPOSIT PIPE", "DROP AIRBAG", "DROP HOOK"}, "LOOK",
                {"DEPOSIT ROOM", "THE HOOK IS HERE.", "THE AIRBAG IS HERE."}, {.room = rooms::deposit}},
    CommandCase{"ExamineStillWorks", inRoom, "EXAMINE PIPE", {"A GOLDEN PIPE,YOUR PRIZE FOR KILLING THE MAN."}},
    CommandCase{"GetIsRefused", inRoom, "GET PIPE", {texts::useTake}}),
    CaseName{});
// clang-format on

}  // namespace
