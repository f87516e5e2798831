// The stepping session: whole games through step, against the goldens; every state saved
// and restored on the way; bad lines and bad states refused without a trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

using session::BadInput;
using session::GameOver;
using session::Session;
using Lines = std::vector<std::string>;

const std::filesystem::path goldenDir{QUOBB_GOLDEN_DIR};

Lines readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every text the transcript hands out, as plain mode writes it.
struct TextLog final : console::TranscriptReader {
    void text(std::string_view text) override { all.append(text); }
    std::string all;
};

TEST(Session, TheWinningGameScoresOneHundredAndWritesWhatPlainModeWrites) {
    TextLog log;
    Session game;
    game.setWatcher(&log);
    game.reset();
    float reward = 0;
    session::StepResult last;
    for (const std::string& line : readLines(goldenDir / "winning_game.keys")) {
        const float before = game.score();
        last = game.step(line);
        reward += last.score - before;
    }
    EXPECT_TRUE(last.done);
    EXPECT_TRUE(last.won);
    EXPECT_EQ(last.exitStatus, 0);
    EXPECT_EQ(last.score, 100);
    EXPECT_EQ(reward, 100);
    EXPECT_EQ(last.moves, 30);
    EXPECT_EQ(log.all, readFile(goldenDir / "winning_game.plain"));
    EXPECT_EQ(last.screen, readLines(goldenDir / "winning_game.screen")) << "the screen a win ends on";
}

// The winning line programs are told of wins as it claims: title shown or skipped, with the
// maximum score they are told, and no line of it left over.
TEST(Session, TheWalkthroughWinsAtTheMaximumScoreWithOrWithoutTheTitle) {
    for (const bool skipTitle : {false, true}) {
        Session game({.skipTitle = skipTitle});
        session::StepResult last;
        std::size_t played = 0;
        for (std::string_view line : game::walkthrough()) {
            ASSERT_FALSE(game.done()) << "ended before line " << played + 1 << " (skip title: " << skipTitle << ")";
            last = game.step(line, session::Detail::LinesOnly);
            ++played;
        }
        EXPECT_TRUE(last.won) << "skip title: " << skipTitle;
        EXPECT_EQ(last.score, game::maxScore);
        EXPECT_EQ(last.maxScore, game::maxScore);
        EXPECT_EQ(last.moves, static_cast<int>(game::walkthrough().size()));
    }
}

TEST(Session, AStepAnswersWithTheGameTextAfterTheEchoAndStopsAtThePrompt) {
    Session game({.skipTitle = true});
    const session::StepResult taken = game.step("TAKE GLASS");
    EXPECT_EQ(taken.lines, Lines{"TAKEN."});
    EXPECT_EQ(taken.room, game::world::rooms::yourRoom);
    EXPECT_EQ(taken.moves, 1);
    EXPECT_FALSE(taken.done);
    ASSERT_EQ(taken.screen.size(), 25u);
    const session::StepResult moved = game.step("N");
    EXPECT_EQ(moved.lines, Lines{"THE TOP OF THE STAIRS"});
    EXPECT_EQ(moved.room, game::world::rooms::topOfStairs);
    EXPECT_EQ(session::roomName(moved.room), "TOP OF STAIRS");
    EXPECT_EQ(session::roomTitle(moved.room), "THE TOP OF THE STAIRS") << "as the game prints it";
    EXPECT_EQ(session::roomTitle(std::nullopt), "");
}

TEST(Session, RawKeysAreDecodedAndEditedAsTheKeyboardWould) {
    Session byLine({.skipTitle = true});
    Session byKeys({.skipTitle = true});
    byLine.step("TAKE GLASS");
    byKeys.keys("TAKE GLAXX\x7f\x7fSS\r");
    EXPECT_EQ(byKeys.state(), byLine.state());
    // An escape sequence is one key, and types nothing.
    byKeys.keys("\x1b[A\x1b[D");
    byLine.keys("");
    EXPECT_EQ(byKeys.screenRows(), byLine.screenRows());
}

// Given any game, when it is saved at every prompt and carried on in a fresh session, then
// it goes on exactly as the game that was never stopped.
TEST(Session, EveryPromptsStateCarriesOnInAFreshSessionExactlyAsTheOriginal) {
    for (const std::string name : {"winning_game", "seatbelt_worn_crashes", "ride_without_airbag_bashes_into_wall"}) {
        SCOPED_TRACE(name);
        TextLog straightLog;
        TextLog hoppingLog;
        Session straight;
        straight.setWatcher(&straightLog);
        straight.reset();
        Session hopping;
        hopping.setWatcher(&hoppingLog);
        hopping.reset();
        for (const std::string& line : readLines(goldenDir / (name + ".keys"))) {
            if (straight.done()) break;
            const std::string saved = hopping.state();
            Session next({.skipTitle = true});
            next.setWatcher(&hoppingLog);
            next.restore(saved);
            ASSERT_EQ(next.state(), saved);
            hopping = std::move(next);
            const session::StepResult a = straight.step(line);
            const session::StepResult b = hopping.step(line);
            ASSERT_EQ(a.lines, b.lines) << line;
            ASSERT_EQ(a.screen, b.screen) << line;
        }
        EXPECT_TRUE(hopping.done());
        EXPECT_EQ(hopping.exitStatus(), straight.exitStatus());
        EXPECT_EQ(hoppingLog.all, straightLog.all);
    }
}

// Given a game watched as it goes (the title, the ride, the victory), when it is saved at
// every third of a second and carried on in a fresh session, then it goes on exactly as the
// game that was never stopped: the same text, and the same screen at every prompt.
TEST(Session, AStateTakenAtAnyMomentCarriesOnExactlyAsTheOriginal) {
    TextLog straightLog;
    TextLog hoppingLog;
    Session straight;
    straight.setWatcher(&straightLog);
    straight.reset();
    Session hopping({.untilPrompt = false});
    hopping.setWatcher(&hoppingLog);
    hopping.reset({.untilPrompt = false});
    int hops = 0;
    auto playOnHopping = [&] {
        while (!hopping.done() && !hopping.atPrompt()) {
            const std::string saved = hopping.state();
            Session next({.skipTitle = true, .untilPrompt = false});
            next.setWatcher(&hoppingLog);
            next.restore(saved);
            ASSERT_EQ(next.state(), saved);
            hopping = std::move(next);
            hopping.advance(333);
            ++hops;
        }
    };
    for (const std::string& line : readLines(goldenDir / "winning_game.keys")) {
        playOnHopping();
        ASSERT_EQ(hopping.screenRows(), straight.screenRows()) << line;
        straight.step(line);
        hopping.step(line);
    }
    playOnHopping();
    EXPECT_GT(hops, 50) << "the title alone lasts over sixteen seconds";
    EXPECT_TRUE(hopping.done());
    EXPECT_TRUE(hopping.won());
    EXPECT_EQ(hopping.screenRows(), straight.screenRows());
    EXPECT_EQ(hoppingLog.all, straightLog.all);
}

// Given the title being watched, when time is let pass, then it plays as far as that time
// and no further; an interrupt in the middle of it ends the game at once with its status.
TEST(Session, AdvanceWatchesTheTitleAndAnInterruptEndsItAtOnce) {
    Session game({.untilPrompt = false});
    EXPECT_TRUE(game.screenRows()[5].empty()) << "nothing of the welcome yet";
    game.advance(1);
    EXPECT_EQ(game.screenRows()[4], std::string(26, ' ') + "W");
    EXPECT_TRUE(game.screenRows()[5].empty());
    game.advance(250);
    EXPECT_EQ(game.screenRows()[5], std::string(28, ' ') + "E");
    EXPECT_EQ(game.gameTimeNanos(), 251 * console::nanosPerMilli);
    EXPECT_FALSE(game.atPrompt());
    EXPECT_THROW(game.advance(-1), BadInput);
    const session::StepResult stopped = game.press({console::KeyCode::Interrupt, 0, 143});
    EXPECT_TRUE(stopped.done);
    EXPECT_EQ(stopped.exitStatus, 143);
    game.advance(60'000);
    EXPECT_EQ(game.gameTimeNanos(), (60'000 + 251) * console::nanosPerMilli);
}

// Given the title watched for half a second, when the session plays on to the prompt, then
// it stands where a session that never stopped stands, at the same moment; at a prompt there
// is nothing more to play.
TEST(Session, PlayToPromptEndsTheTitleAsAGamePlayedThroughIt) {
    Session watched({.untilPrompt = false});
    watched.advance(500);
    ASSERT_FALSE(watched.atPrompt());
    const session::StepResult rest = watched.playToPrompt();
    const Session played;
    EXPECT_TRUE(watched.atPrompt());
    EXPECT_EQ(rest.screen, played.screenRows());
    EXPECT_EQ(watched.gameTimeNanos(), played.gameTimeNanos());
    EXPECT_EQ(watched.state(), played.state());
    EXPECT_TRUE(watched.playToPrompt(session::Detail::LinesOnly).lines.empty());
    EXPECT_EQ(watched.gameTimeNanos(), played.gameTimeNanos());
}

TEST(Session, BadLinesAreRefusedAndLeaveTheGameAsItWas) {
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases{
        {"nul", std::string("TAKE\0GLASS", 10)},
        {"newline", "TAKE GLASS\nDROP GLASS"},
        {"carriage return", "N\r"},
        {"escape", "\x1b[A"},
        {"non-ascii", "TAKE GL\xc3\x84SS"},
        {"a megabyte", std::string(1 << 20, 'N')},
    };
    Session game({.skipTitle = true});
    game.step("TAKE GLASS");
    const std::string before = game.state();
    for (const Case& c : cases) {
        EXPECT_THROW(game.step(c.line), BadInput) << c.name;
        EXPECT_EQ(game.state(), before) << c.name;
    }
    // The longest line taken is typed as a keyboard would: the editor keeps 255 keys.
    EXPECT_NO_THROW(game.step(std::string(Session::maxLineBytes, 'X')));
    EXPECT_EQ(game.step("INV").lines, (Lines{"YOU ARE CARRYING:", "THE GLASS."}));
}

TEST(Session, BadStatesAreRefusedAndLeaveTheGameAsItWas) {
    Session source({.skipTitle = true});
    source.step("TAKE SHUTTLE");
    const std::string good = source.state();

    Session game({.skipTitle = true});
    game.step("TAKE GLASS");
    const std::string before = game.state();
    auto expectRefused = [&](const std::string& bad, const std::string& why) {
        EXPECT_THROW(game.restore(bad), BadInput) << why;
        EXPECT_EQ(game.state(), before) << why;
    };
    expectRefused("", "empty");
    expectRefused("not a state at all, but long enough to hold a checksum", "foreign");
    for (std::size_t length = 0; length < good.size(); length += 97) expectRefused(good.substr(0, length), "cut short");
    for (std::size_t at = 0; at < good.size(); at += 89) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
        expectRefused(flipped, "byte flipped at " + std::to_string(at));
    }
    std::string otherVersion = good;
    otherVersion[11] = 99;
    expectRefused(otherVersion, "another version");
    game.restore(good);
    EXPECT_EQ(game.step("INV").lines, (Lines{"YOU ARE CARRYING:", "THE SHUTTLE."}));
}

// Given a game that plays on only as time is let pass, when keys come while it plays (the
// title), then they wait, up to as many as a state holds: keys that would leave more waiting
// are refused whole and change nothing, and every state on the way reads back. At a prompt,
// keys read as they come do not count, however many.
TEST(Session, KeysThatWouldLeaveMoreWaitingThanAStateHoldsAreRefusedWhole) {
    Session game({.untilPrompt = false});
    const std::string before = game.state();
    EXPECT_THROW(game.keys(std::string(Session::maxHeldKeys + 1, 'X')), BadInput);
    EXPECT_EQ(game.state(), before);
    game.keys(std::string(Session::maxHeldKeys - 1, 'X'));
    EXPECT_THROW(game.step("N"), BadInput) << "a line and its Enter are two keys";
    EXPECT_THROW(game.keys("\x1b[AX"), BadInput);
    game.press({console::KeyCode::Enter});
    EXPECT_THROW(game.press({console::KeyCode::Enter}), BadInput);
    Session copy({.skipTitle = true});
    EXPECT_NO_THROW(copy.restore(game.state()));
    EXPECT_EQ(copy.state(), game.state());
    game.playToPrompt();
    EXPECT_TRUE(game.atPrompt());

    std::string looks;
    for (std::size_t i = 0; i < Session::maxHeldKeys; ++i) looks += "L\r";
    EXPECT_NO_THROW(game.keys(looks));
    EXPECT_EQ(game.moves(), static_cast<int>(Session::maxHeldKeys) + 1);
}

// Given keys no front end gives, when they are pressed, then they are refused and change nothing.
TEST(Session, KeysNoFrontEndGivesAreRefused) {
    using console::KeyCode;
    const std::vector<console::Key> cases{
        {KeyCode::Character, 0x110000, 0}, {KeyCode::Enter, 'X', 0},    {KeyCode::Character, 'X', 1},
        {KeyCode::Interrupt, 0, 256},      {KeyCode::Interrupt, 0, -1}, {static_cast<KeyCode>(99), 0, 0},
    };
    Session game({.untilPrompt = false});
    const std::string before = game.state();
    for (const console::Key& key : cases) {
        EXPECT_THROW(game.press(key), BadInput) << static_cast<int>(key.code) << " " << key.ch << " " << key.status;
        EXPECT_EQ(game.state(), before);
    }
}

// Given a game waited on a day at a time, when its clock reaches as far as it goes (146
// years), then a wait past it is refused, and the game still plays.
TEST(Session, TheClockGoesAsFarAsItsLimitAndNoFurther) {
    Session game({.skipTitle = true});
    int days = 0;
    try {
        for (; days < 100'000; ++days) game.advance(Session::maxAdvanceMillis, session::Detail::LinesOnly);
    } catch (const BadInput&) {}
    EXPECT_EQ(days, Session::maxGameNanos / (Session::maxAdvanceMillis * console::nanosPerMilli));
    EXPECT_LE(game.gameTimeNanos(), Session::maxGameNanos);
    EXPECT_EQ(game.step("INV").lines, (Lines{"YOU ARE CARRYING:"}));
    Session copy({.skipTitle = true});
    copy.restore(game.state());
    EXPECT_EQ(copy.state(), game.state());
}

TEST(Session, ValidActionsAreTheLinesThatChangeTheWorld) {
    Session game({.skipTitle = true});
    const Lines start = game.validActions();
    EXPECT_EQ(start, (Lines{"N", "TAKE SHUTTLE", "TAKE GLASS"}));
    game.step("TAKE GLASS");
    const Lines carrying = game.validActions();
    EXPECT_NE(std::find(carrying.begin(), carrying.end(), "DROP GLASS"), carrying.end());
    EXPECT_EQ(std::find(carrying.begin(), carrying.end(), "INV"), carrying.end()) << "a look changes nothing";
    // The search leaves the game where it stood.
    EXPECT_EQ(game.step("INV").lines, (Lines{"YOU ARE CARRYING:", "THE GLASS."}));
}

TEST(Session, TheWorldHashIgnoresScreenAndMovesButNotTheWorld) {
    Session a({.skipTitle = true});
    Session b({.skipTitle = true});
    b.step("L");
    b.step("INV");
    EXPECT_EQ(a.stateHash(), b.stateHash());
    b.step("TAKE GLASS");
    EXPECT_NE(a.stateHash(), b.stateHash());
}

TEST(Session, AfterTheEndStepsAreRefusedUntilAReset) {
    Session game({.skipTitle = true});
    game.keys("\x04");  // a control key types nothing
    for (const std::string& line : readLines(goldenDir / "seatbelt_worn_crashes.keys")) {
        if (!game.done()) game.step(line);
    }
    ASSERT_TRUE(game.done());
    EXPECT_FALSE(game.won());
    EXPECT_THROW(game.step("N"), GameOver);
    EXPECT_NO_THROW(game.keys("N\r"));
    EXPECT_TRUE(game.validActions().empty());
    const std::string ended = game.state();
    Session again;
    again.restore(ended);
    EXPECT_TRUE(again.done());
    EXPECT_FALSE(game.reset({.skipTitle = true}).done);
    EXPECT_EQ(game.moves(), 0);
}

}  // namespace
