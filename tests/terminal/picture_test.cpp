// What a terminal shows of the game: the real binary plays the winning game in a
// pseudo-terminal, its bytes are replayed on a replica terminal, and at every prompt each
// cell must be the game's own screen in the terminal's nearest colours, centred in the
// border colour, with the cursor where the game has it.
#include <gtest/gtest.h>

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
    console::Key waitKey() override {
        if (atLineStart_) prompts_.push_back(latest_);
        if (next_ >= keys_.size()) return {console::KeyCode::EndOfInput};
        const console::Key key = keys_[next_++];
        atLineStart_ = key.code == console::KeyCode::Enter;
        return key;
    }
    const std::vector<console::Screen>& prompts() const { return prompts_; }

private:
    std::vector<console::Key> keys_;
    std::size_t next_ = 0;
    bool atLineStart_ = true;
    console::Screen latest_;
    std::vector<console::Screen> prompts_;
};

std::vector<console::Screen> promptScreens(const std::vector<std::string>& lines) {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    PromptRecorder recorder(lines);
    console::Console console{recorder, clock, sound};
    game::Game game{console};
    game::runGame(game, {});
    return recorder.prompts();
}

class TerminalPicture : public testing::TestWithParam<Kind> {};

TEST_P(TerminalPicture, EveryPromptShowsTheGamesScreen) {
    const Kind& kind = GetParam();
    const std::vector<std::string> lines = winningGameLines();
    const std::vector<console::Screen> expected = promptScreens(lines);
    const PtyGame game = playInPty(kind.term, kind.rows, kind.columns, lines);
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
