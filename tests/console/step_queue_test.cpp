#include "console/step_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/state_bytes.h"

namespace {

// The ring against a std::deque doing the same: pushes at both ends, pops, wrapping round
// and growing past its first length while slots are queued at both ends of it.
TEST(StepQueue, KeepsTheOrderOfADequeThroughWrapsAndGrowth) {
    console::StepQueue<int> ring;
    std::deque<int> expected;
    std::mt19937 random(7);
    int next = 0;
    for (int round = 0; round < 20000; ++round) {
        const auto choice = random() % 10;
        // More pushes than pops for the first half, so that it grows; then it drains.
        const bool growing = round < 10000;
        if (choice < (growing ? 4u : 2u)) {
            ring.pushBack() = next;
            expected.push_back(next++);
        } else if (choice < (growing ? 7u : 4u)) {
            ring.pushFront() = next;
            expected.push_front(next++);
        } else if (!expected.empty()) {
            ASSERT_EQ(ring.front(), expected.front()) << "round " << round;
            ring.popFront();
            expected.pop_front();
        }
        ASSERT_EQ(ring.size(), expected.size());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ring[i], expected[i]) << "slot " << i;
    ring.clear();
    EXPECT_TRUE(ring.empty());
    ring.pushFront() = 1;
    ring.pushBack() = 2;
    EXPECT_EQ(ring[0], 1);
    EXPECT_EQ(ring[1], 2);
}

// Every screen shown, as its rows and cursor.
struct ShowLog final : console::FrontEnd {
    std::vector<std::string> shown;
    void show(const console::Screen& screen) override {
        std::string seen;
        for (int row = 1; row <= console::screenRows; ++row) seen += screen.rowText(row);
        seen += std::to_string(screen.cursorRow()) + "," + std::to_string(screen.cursorColumn());
        shown.push_back(seen);
    }
    std::optional<console::Key> takeKey() override { return console::Key{console::KeyCode::EndOfInput}; }
    console::WaitOn waitOn() const override { return {}; }
};

std::string saved(const console::Console& console) {
    console::StateWriter out;
    console.save(out);
    return out.bytes();
}

// Given moves, lines and shows queued behind a pause, as the falling titles queue them behind
// a full sound queue, when the console is saved, then the state is the one a console loaded
// from it (whose steps are one a record) saves; and the two play the same screens at the
// same times, saving alike at every one.
TEST(QueuedSteps, StepsKeptAsOneSaveAndPlayAsTheStepsTheyStandFor) {
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        console::VirtualClock joinedClock;
        console::SoundQueue joinedSound{joinedClock};
        ShowLog joinedLog;
        console::Console joined{joinedLog, joinedClock, joinedSound, {.paced = paced}};
        joined.waitMilliseconds(5);
        for (int row = 1; row <= 3; ++row) {
            joined.moveCursor(row, 10);
            joined.printLine(" ");
            joined.moveCursor(row + 1, 10);
            joined.printLine("Q");
        }
        joined.moveCursor(6, 70);
        joined.printText("PLACED LONGER THAN THE ROW");
        joined.setColors(2, 1, 3);
        joined.endLine();
        joined.clearScreen();
        joined.beginRead(">");
        const std::string state = saved(joined);
        joinedLog.shown.clear();  // the show before the pause, played at once

        console::VirtualClock plainClock;
        console::SoundQueue plainSound{plainClock};
        ShowLog plainLog;
        console::Console plain{plainLog, plainClock, plainSound, {.paced = paced}};
        console::StateReader in(state);
        plain.load(in);
        ASSERT_EQ(saved(plain), state);

        std::optional<console::Nanos> due = joined.advance();
        for (int turn = 0; due && turn < 10000; ++turn) {
            ASSERT_EQ(plain.advance(), due);
            ASSERT_EQ(saved(plain), saved(joined));
            joinedClock.waitUntil(*due);
            plainClock.waitUntil(*due);
            due = joined.advance();
        }
        EXPECT_FALSE(due);
        EXPECT_FALSE(plain.advance());
        EXPECT_TRUE(joined.reading());
        EXPECT_GE(joinedLog.shown.size(), 8u);
        EXPECT_EQ(joinedLog.shown, plainLog.shown);
        EXPECT_EQ(saved(plain), saved(joined));
    }
}

}  // namespace
