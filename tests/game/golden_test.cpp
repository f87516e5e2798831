// Whole games played from a .keys file (one command line per line) through the whole
// program, compared with the expected transcript beside it: every row as a line end left
// it, from the game's first line on. The title's frames before it are left out, and so are
// the victory's frames after "YOU WIN!"; the screen a win ends on is kept in a .screen file.
//
// QUOBB_UPDATE_GOLDEN=1 writes the expected files from what the game does now; read them
// before trusting them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_script.h"
#include "headless.h"
#include "probe_rig.h"

namespace {

using testing_support::Lines;

const std::filesystem::path goldenDir{QUOBB_GOLDEN_DIR};

Lines readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeLines(const std::filesystem::path& path, const Lines& lines) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
}

bool updating() {
    const char* value = std::getenv("QUOBB_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// Compares with the file, or rewrites it when updating.
void expectGolden(const std::filesystem::path& path, const Lines& actual) {
    if (updating()) {
        writeLines(path, actual);
        return;
    }
    const Lines expected = readLines(path);
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a != actual.end() || e != expected.end()) {
        ADD_FAILURE() << path.filename() << " differs first at line " << (a - actual.begin()) + 1 << ":\n"
                      << "  expected [" << (e != expected.end() ? *e : "<end>") << "]\n"
                      << "  actual   [" << (a != actual.end() ? *a : "<end>") << "]";
    }
}

struct Scenario {
    std::string name;
    bool wins;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class Golden : public testing::TestWithParam<Scenario> {};

// Given a scenario's keys, when the whole program plays them, then it prints its transcript
// row for row and ends with status 0 having read every line.
TEST_P(Golden, GameMatchesItsTranscript) {
    const Scenario& s = GetParam();
    const Lines keys = readLines(goldenDir / (s.name + ".keys"));
    ASSERT_FALSE(keys.empty());

    testing_support::GameHarness h;
    h.host.type(testing_support::keysFor(keys));
    EXPECT_EQ(h.runProgram(), 0);
    EXPECT_TRUE(h.host.finished());
    EXPECT_EQ(h.host.keysLeft(), 0u);

    const Lines& rows = h.host.lines();
    const auto first = std::find(rows.begin(), rows.end(), "YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!");
    ASSERT_NE(first, rows.end());
    auto last = rows.end();
    if (s.wins) {
        last = std::find(first, rows.end(), "YOU WIN!");
        ASSERT_NE(last, rows.end());
        ++last;
    }
    expectGolden(goldenDir / (s.name + ".transcript"), Lines(first, last));
    if (s.wins) expectGolden(goldenDir / (s.name + ".screen"), testing_support::screenRows(h.screen()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, testing::Values(
    Scenario{"winning_game", true},
    Scenario{"seatbelt_worn_crashes", false},
    Scenario{"ride_without_gas_ends_on_top_step", false},
    Scenario{"ride_without_milk_is_stabbed", false},
    Scenario{"ride_without_sword_lands_and_is_stabbed", false},
    Scenario{"ride_without_hook_pipe_touches_gas", false},
    Scenario{"ride_without_airbag_bashes_into_wall", false}),
    testing_support::CaseName{});
// clang-format on

}  // namespace
