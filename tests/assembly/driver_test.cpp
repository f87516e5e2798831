// The one driver: keys taken as they come, during the game's timed waits too, on a virtual
// clock whose waits the test plays as the program's Waiter would.

#include "assembly/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assembly/assembly.h"
#include "console/clock.h"
#include "console/exit_status.h"
#include "console/front_end.h"

namespace {

using console::Key;
using console::KeyCode;
using console::Nanos;

constexpr Nanos ms = console::nanosPerMilli;
constexpr Nanos never = std::numeric_limits<Nanos>::max();

struct Typed {
    Nanos at;
    Key key;
};

// A keyboard whose keys are typed at given times: each is ready from its time on. It says when
// each was taken, and counts the asks after the end of input.
class TypingFrontEnd final : public console::FrontEnd {
public:
    TypingFrontEnd(const console::Clock& clock, std::vector<Typed> typed) : clock_(clock), typed_(std::move(typed)) {}
    void show(const console::Screen&) override {}
    std::optional<Key> takeKey() override {
        if (ended_) ++asksAfterEnd;
        if (next_ >= typed_.size() || typed_[next_].at > clock_.now()) return std::nullopt;
        const Key key = typed_[next_++].key;
        ended_ = key.code == KeyCode::EndOfInput;
        takenAt.push_back(clock_.now());
        return key;
    }
    console::WaitOn waitOn() const override { return console::WaitOn::onEvents(); }
    // When the next key is typed, for the test's waiter.
    Nanos nextTyped() const { return next_ < typed_.size() ? typed_[next_].at : never; }

    std::vector<Nanos> takenAt;
    int asksAfterEnd = 0;

private:
    const console::Clock& clock_;
    std::vector<Typed> typed_;
    std::size_t next_ = 0;
    bool ended_ = false;
};

struct Case {
    const char* name;
    std::vector<Typed> typed;
    std::optional<Nanos> stopAt;  // the program is stopped then, with 143
    int status;
    // The game waited on its clock when each key came: taken at its time, not at the prompt.
    bool takenDuringTimedWait;
    // Each key is taken at the moment it is typed (not so for a paste beyond what the game
    // holds: the rest as the game reads its way up to it).
    bool takenWhenTyped = true;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class DriverTest : public ::testing::TestWithParam<Case> {};

TEST_P(DriverTest, TakesEachKeyWhenItComes) {
    const Case& c = GetParam();
    console::VirtualClock clock;
    TypingFrontEnd keyboard(clock, c.typed);
    assembly::Options options;  // real time, on the test's clock: nothing jumps
    std::string whyNot;
    auto assembled = assembly::Assembly::build(keyboard, clock, options, std::span<const assembly::SoundOutputRow>{},
                                               nullptr, whyNot);
    ASSERT_NE(assembled, nullptr) << whyNot;
    assembly::Driver driver(*assembled, {});
    Nanos stopAt = c.stopAt.value_or(never);
    bool keyDuringTimedWait = false;
    for (int steps = 0;; ++steps) {
        ASSERT_LT(steps, 1'000'000) << "the game never ends";
        const assembly::Next next = driver.step();
        ASSERT_LE(driver.game().held.size(), assembly::Driver::maxTakenAhead);
        if (next.ended) break;
        // The waiter: the first of the game's time, the next key, the stop.
        const Nanos due = next.at.value_or(never);
        // Once the input has ended the keyboard is not waited on.
        const Nanos typed = next.keys.events ? keyboard.nextTyped() : never;
        if (stopAt != never && stopAt <= std::min(due, typed)) {
            (void)clock.waitUntil(stopAt);
            stopAt = never;
            driver.stop(143);
            continue;
        }
        ASSERT_NE(std::min(due, typed), never) << "a wait for nothing at " << clock.now();
        if (typed < due && next.at) keyDuringTimedWait = true;
        (void)clock.waitUntil(std::min(due, typed));
    }
    EXPECT_EQ(driver.exitStatus(), c.status);
    std::vector<Nanos> expected;
    for (const Typed& t : c.typed) {
        if (!c.stopAt || t.at < *c.stopAt) expected.push_back(t.at);
    }
    if (c.takenWhenTyped) {
        EXPECT_EQ(keyboard.takenAt, expected) << "each key taken at the moment it was typed";
    } else {
        EXPECT_EQ(keyboard.takenAt.size(), expected.size()) << "every key taken in the end";
        EXPECT_NE(keyboard.takenAt, expected);
    }
    EXPECT_EQ(keyDuringTimedWait, c.takenDuringTimedWait);
    EXPECT_EQ(keyboard.asksAfterEnd, 0) << "the end of input is for good";
}

const Key n{KeyCode::Character, 'N'};
const Key enter{KeyCode::Enter};
const Key end{KeyCode::EndOfInput};

// `lines` lines of "L" typed at once at `at`, then the end of input.
std::vector<Typed> paste(Nanos at, int lines) {
    std::vector<Typed> typed;
    for (int i = 0; i < lines; ++i) {
        typed.push_back({at, {KeyCode::Character, 'L'}});
        typed.push_back({at, enter});
    }
    typed.push_back({at, end});
    return typed;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, DriverTest,
    ::testing::Values(
        // Typed during the title, which the game is still playing on its clock: held, then
        // read at the prompt.
        Case{"typed ahead during the title", {{100 * ms, n}, {101 * ms, enter}, {102 * ms, end}}, {}, 0, true},
        Case{"the end of input at once", {{0, end}}, {}, 0, false},
        Case{"the end of input long after the prompt", {{600'000 * ms, end}}, {}, 0, false},
        Case{"a stop during the title", {{100 * ms, n}, {5'000 * ms, end}}, 50 * ms, 143, false},
        Case{"a stop at the prompt, keys typed before it", {{100 * ms, n}}, 600'000 * ms, 143, true},
        Case{"a paste of 100 lines during the title", paste(100 * ms, 100), {}, 0, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

}  // namespace
