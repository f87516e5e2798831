#include "console/step_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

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

}  // namespace
