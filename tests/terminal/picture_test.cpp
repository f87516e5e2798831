// What a terminal shows of the game: the real binary plays the winning game in a
// pseudo-terminal, its bytes are replayed on a replica terminal, and at every prompt each
// cell must be the game's own screen in the terminal's nearest colours, centred in the
// border colour, with the cursor where the game has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "game/loop/game.h"
#include "headless.h"
#include "pty_game.h"
#include "replica.h"
#include "screen_check.h"

namespace {

using namespace terminal_test;

// The screen as the game leaves it each time it asks for the first key of a line.
class PromptRecorder final : public console::FrontEnd {
public:
    explicit PromptRecorder(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const std::vector<console::Key> more = testing_support::keysOf(line + '\n');
            keys_.insert(keys_.end(), more.begin(), more.end());
        }
    }
    void show(const console::Screen& screen) override { latest_ = screen; }
    console::WaitOn waitOn() const override { return {}; }
    std::optional<console::Key> takeKey() override {
        if (atLineStart_) prompts_.push_back(latest_);
        if (next_ >= keys_.size()) return console::Key{console::KeyCode::EndOfInput};
        const console::Key key = keys_[next_++];
        atLineStart_ = key.code == console::KeyCode::Enter;
        return key;
    }
    void finish(const console::Screen& screen) override { last_ = screen; }
    const std::vector<console::Screen>& prompts() const { return prompts_; }
    const console::Screen& last() const { return last_; }

private:
    std::vector<console::Key> keys_;
    std::size_t next_ = 0;
    bool atLineStart_ = true;
    console::Screen latest_, last_;
    std::vector<console::Screen> prompts_;
};

struct Expected {
    std::vector<console::Screen> prompts;
    console::Screen last;
};

Expected expectedScreens(const std::vector<std::string>& lines) {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    PromptRecorder recorder(lines);
    console::Console console{recorder, clock, sound};
    game::Game game{console};
    game::runGame(game, {});
    return {recorder.prompts(), recorder.last()};
}

std::vector<console::Screen> promptScreens(const std::vector<std::string>& lines) {
    return expectedScreens(lines).prompts;
}

// The winning game in a terminal of `kind`, played once for all the tests that read it.
const PtyGame& winningGameIn(const Kind& kind) {
    static std::map<std::string, PtyGame> played;
    const std::string key =
        std::string(kind.term) + " " + std::to_string(kind.rows) + "x" + std::to_string(kind.columns);
    auto found = played.find(key);
    if (found == played.end()) {
        found = played.emplace(key, playInPty(kind.term, kind.rows, kind.columns, winningGameLines())).first;
    }
    return found->second;
}

class TerminalPicture : public testing::TestWithParam<Kind> {};

TEST_P(TerminalPicture, EveryPromptShowsTheGamesScreen) {
    const Kind& kind = GetParam();
    const std::vector<std::string> lines = winningGameLines();
    const std::vector<console::Screen> expected = promptScreens(lines);
    const PtyGame& game = winningGameIn(kind);
    EXPECT_EQ(game.status, 0);
    ASSERT_EQ(game.waits.size(), expected.size());
    ASSERT_EQ(expected.size(), lines.size());  // every line but the last, WIN, is followed by a prompt
    Replica replica(kind.rows, kind.columns);
    std::size_t fed = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        replica.feed(std::string_view(game.bytes).substr(fed, game.waits[i] - fed));
        fed = game.waits[i];
        const std::string wrong = differences(replica, expected[i], kind);
        if (!wrong.empty()) {
            ADD_FAILURE() << "at prompt " << i << ": " << wrong;
            break;  // the later prompts most likely differ alike
        }
    }
    replica.feed(std::string_view(game.bytes).substr(fed));
    EXPECT_FALSE(replica.onAlternateScreen());  // the player's own screen is back
}

// At the end the terminal holds the game's last screen as text, in its own colours: with
// an alternate screen to leave, and where that is not switched to (GNU screen by default)
// or the terminal has none, so that the game's screen stays where it was drawn.
TEST_P(TerminalPicture, TheEndLeavesTheLastScreenInTheTerminalsOwnColours) {
    const Kind& kind = GetParam();
    const PtyGame& game = winningGameIn(kind);
    ASSERT_EQ(game.status, 0);
    std::vector<std::string> lastRows;
    const console::Screen last = expectedScreens(winningGameLines()).last;
    for (int row = 1; row <= console::screenRows; ++row) {
        std::string text = last.rowText(row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) lastRows.push_back(text);
    }
    ASSERT_FALSE(lastRows.empty());
    for (const bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "with an alternate screen" : "without one");
        Replica replica(kind.rows, kind.columns, alternate);
        replica.feed(game.bytes);
        std::vector<std::string> shown;
        for (int y = 0; y < replica.rows(); ++y) {
            std::string text;
            for (int x = 0; x < replica.columns(); ++x) {
                const ReplicaCell& cell = replica.at(y, x);
                text += cell.ch;
                if (cell.background != defaultColour || cell.reverse) {
                    ADD_FAILURE() << "row " << y + 1 << " column " << x + 1 << " is left in colour " << cell.background;
                    return;
                }
            }
            text.erase(text.find_last_not_of(' ') + 1);
            shown.push_back(text);
        }
        // The last screen's rows, in order, somewhere on the terminal.
        std::size_t next = 0;
        for (const std::string& text : shown) {
            if (next < lastRows.size() && text == lastRows[next]) ++next;
        }
        EXPECT_EQ(next, lastRows.size()) << "the last screen's row \"" << lastRows[std::min(next, lastRows.size() - 1)]
                                         << "\" is not on the terminal";
    }
}

// Without a colour for erasing (blanks are written), with one (erased and scrolled in the
// current colours), 24-bit colour, the 8-colour kinds, a margin all round, and 24 rows.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPicture,
                         testing::Values(Kind{"tmux-256color", 25, 80, Colours::TwoFiftySix},
                                         Kind{"xterm-256color", 27, 90, Colours::TwoFiftySix},
                                         Kind{"tmux-direct", 25, 80, Colours::Direct}, Kind{"xterm", 25, 80, Colours::Eight},
                                         Kind{"linux", 26, 86, Colours::Eight}, Kind{"screen", 24, 80, Colours::Eight}),
                         [](const testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.term;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name + "_" + std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });
// clang-format on

}  // namespace
