// What the terminal front end sends to an 80x25 terminal: the title and then a whole winning
// game, against the bytes a lean encoder needs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <regex>
#include <string>

#include "pty_game.h"

namespace {

using namespace terminal_test;

class TerminalBytes : public testing::TestWithParam<const char*> {};

// The title changes 2,984 cells in 448 updates; an encoder that keeps its colours between
// updates sends about 6.1 KB for them. Within 1.5 times that, and the game after it within
// eight times its plain text (the most of these terminals takes 6.8 times): colour
// codes around every update would take several times as much.
TEST_P(TerminalBytes, TitleAndWinningGameSendLittleMoreThanTheirCells) {
    const std::size_t plain = winningGamePlainBytes();
    ASSERT_GT(plain, 1500u);
    const PtyGame game = playInPty(GetParam(), 25, 80, winningGameLines());
    EXPECT_EQ(game.status, 0);
    ASSERT_FALSE(game.waits.empty());
    const std::size_t title = game.waits.front();
    EXPECT_GT(title, 2984u);  // every changed cell at least once: the title was read whole
    EXPECT_LE(title, 9000u);
    EXPECT_LE(game.bytes.size() - title, 8 * plain);
}

// NO_COLOR: the game as on a monochrome terminal, whatever colours the terminal has: not one
// colour is set, nor reset.
TEST_P(TerminalBytes, NoColourAskedSendsNoColour) {
    ::setenv("NO_COLOR", "1", 1);
    const PtyGame game = playInPty(GetParam(), 25, 80, winningGameLines());
    ::unsetenv("NO_COLOR");
    EXPECT_EQ(game.status, 0);
    const std::regex colour("\x1b\\[([0-9;:]*[;:])?(3[0-9]|4[0-9]|9[0-7]|10[0-7])[;:m]");
    std::smatch found;
    EXPECT_FALSE(std::regex_search(game.bytes, found, colour)) << "sent " << found.str(0).substr(1);
    EXPECT_NE(game.bytes.find("SCORE 100"), std::string::npos) << "the game was not shown";
}

std::string testName(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// A terminal that takes no colour set for erasing, one that does (and erases with it), and
// the two 8-colour kinds.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalBytes, testing::Values("tmux-256color", "xterm-256color", "xterm", "linux"),
                         testName);

}  // namespace
