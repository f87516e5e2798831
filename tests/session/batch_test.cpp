// The batch: each game plays as a lone Session would, on any count of threads; a bad line
// moves no game; a game that ends or reaches the cap is reset on its next step; the digest
// says what the result says.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/loop/facts.h"
#include "session/batch.h"

namespace {

using session::BadInput;
using session::Batch;
using session::Session;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Game i types script i's lines in turn; every game also walks and looks, so the games part.
std::vector<std::string_view> turn(std::size_t games, std::size_t t) {
    const auto win = game::walkthrough();
    constexpr std::string_view walk[] = {"N", "XYZZY", "TAKE GLASS", "S", "L", "INV"};
    std::vector<std::string_view> lines(games);
    for (std::size_t i = 0; i < games; ++i) lines[i] = i % 2 == 0 ? win[t % win.size()] : walk[(t + i) % 6];
    return lines;
}

class BatchThreads : public testing::TestWithParam<std::size_t> {};

TEST_P(BatchThreads, EachGamePlaysAsALoneSessionWould) {
    constexpr std::size_t games = 7;
    Batch batch(games, {.skipTitle = true}, GetParam(), 0);
    std::vector<Session> lone;
    for (std::size_t i = 0; i < games; ++i) lone.emplace_back(session::Options{.skipTitle = true});
    for (std::size_t t = 0; t < game::walkthrough().size(); ++t) {
        const std::vector<std::string_view> lines = turn(games, t);
        batch.step(lines);
        for (std::size_t i = 0; i < games; ++i) {
            const float before = lone[i].score();
            const session::StepResult expected = lone[i].step(lines[i], session::Detail::LinesOnly);
            const session::BatchSlot& slot = batch.slot(i);
            ASSERT_EQ(slot.text, joined(expected.lines)) << "game " << i << ", turn " << t;
            EXPECT_EQ(slot.reward, static_cast<int>(expected.score - before));
            EXPECT_EQ(slot.terminated, expected.done);
            const session::ResultDigest digest = batch.digest(i);
            EXPECT_EQ(digest.moves, expected.moves);
            EXPECT_EQ(digest.score, static_cast<int>(expected.score));
            EXPECT_EQ(session::itemsOf(digest.inventory), expected.inventory);
            EXPECT_EQ(session::itemsOf(digest.itemsHere), expected.itemsHere);
            EXPECT_EQ(session::progressOf(digest.progress), expected.progress);
            EXPECT_EQ(digest.won, expected.won);
        }
        // Now and then, every game's mask and compact observation, made on the threads.
        if (t % 5 != 0) continue;
        batch.computeFacts();
        for (std::size_t i = 0; i < games; ++i) {
            std::vector<std::uint8_t> mask;
            lone[i].validActionMask(mask);
            const std::uint8_t* made = batch.mask(i);
            EXPECT_EQ(std::vector<std::uint8_t>(made, made + Batch::maskSize()), mask)
                << "game " << i << ", turn " << t;
            float observation[session::compactObservationSize];
            session::compactObservation(lone[i].world(), observation);
            const float* numbers = batch.observation(i);
            EXPECT_EQ(std::vector<float>(numbers, numbers + session::compactObservationSize),
                      std::vector<float>(std::begin(observation), std::end(observation)))
                << "game " << i << ", turn " << t;
        }
    }
    EXPECT_TRUE(batch.digest(0).won);
}

INSTANTIATE_TEST_SUITE_P(Threads, BatchThreads, testing::Values(1, 2, 3, 7, 0),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? std::string("OnePerCore")
                                                    : std::to_string(info.param) + "Threads";
                         });

TEST(Batch, DigestsSayAllThatTheLoneGamesResultsSayAndEachNumberNamesOneText) {
    constexpr std::size_t games = 5;
    Batch batch(games, {.skipTitle = true}, 2, 0, true);
    std::vector<Session> lone;
    for (std::size_t i = 0; i < games; ++i) lone.emplace_back(session::Options{.skipTitle = true});
    std::map<std::uint32_t, std::string> answers;
    for (std::size_t t = 0; t < game::walkthrough().size(); ++t) {
        const std::vector<std::string_view> lines = turn(games, t);
        batch.step(lines);
        for (std::size_t i = 0; i < games; ++i) {
            const float before = lone[i].score();
            const session::StepResult result = lone[i].step(lines[i], session::Detail::LinesOnly);
            const session::ResultDigest digest = batch.digest(i);
            ASSERT_NE(digest.answer, session::ResultDigest::noAnswer) << "game " << i << ", turn " << t;
            session::ResultDigest expected = session::digestOf(result, joined(result.lines));
            expected.reward = static_cast<int>(result.score - before);
            expected.terminated = result.done;
            expected.answer = digest.answer;
            EXPECT_TRUE(digest == expected) << "game " << i << ", turn " << t;
            const auto [named, first] = answers.emplace(digest.answer, batch.slot(i).text);
            EXPECT_EQ(named->second, batch.slot(i).text) << "answer " << digest.answer << " names two texts";
        }
    }
}

TEST(Batch, ABadLineOrAWrongCountMovesNoGame) {
    Batch batch(3, {.skipTitle = true}, 2, 0);
    batch.step({"TAKE GLASS", "N", "E"});
    const std::vector<std::vector<std::string_view>> bad{
        {"N", "N"},
        {"N", "N", "N", "N"},
        {"N", std::string_view("TAKE\0GLASS", 10), "N"},
        {"N", "N", "\x7f"},
    };
    for (const auto& lines : bad) {
        std::vector<std::uint64_t> before;
        for (std::size_t i = 0; i < batch.size(); ++i) before.push_back(batch.game(i).stateHash());
        EXPECT_THROW(batch.step(lines), BadInput);
        for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch.game(i).stateHash(), before[i]);
    }
    batch.step({"INV", "INV", "INV"});
    EXPECT_EQ(batch.digest(0).moves, 2);
}

TEST(Batch, AGameThatEndedIsResetOnItsNextStepWithoutTypingItsLine) {
    Batch batch(1, {.skipTitle = true}, 1, 0);
    for (std::string_view line : game::walkthrough()) batch.step({line});
    EXPECT_TRUE(batch.slot(0).terminated);
    batch.step({"TAKE GLASS"});
    const Session fresh({.skipTitle = true});
    EXPECT_FALSE(batch.slot(0).terminated);
    EXPECT_EQ(batch.slot(0).reward, 0);
    EXPECT_EQ(batch.digest(0).moves, 0);
    EXPECT_EQ(batch.game(0).stateHash(), fresh.stateHash()) << "the line was typed after the reset";
}

TEST(Batch, TheStepCapTruncatesAndTheNextStepResets) {
    Batch batch(2, {.skipTitle = true}, 2, 2);
    batch.step({"N", "L"});
    EXPECT_FALSE(batch.slot(0).truncated);
    batch.step({"S", "L"});
    EXPECT_TRUE(batch.slot(0).truncated && batch.slot(1).truncated);
    EXPECT_FALSE(batch.slot(0).terminated);
    batch.step({"N", "L"});
    EXPECT_EQ(batch.digest(0).moves, 0);
    EXPECT_FALSE(batch.slot(0).truncated);
}

TEST(Batch, ReadingBlocksAsTheyLandGivesEveryGameOnce) {
    Batch batch(50, {.skipTitle = true}, 4, 0);
    batch.begin(std::vector<std::string_view>(50, "TAKE GLASS"));
    std::vector<int> seen(50, 0);
    for (std::size_t block = 0; block < batch.blocks(); ++block) {
        batch.awaitBlock(block);
        for (std::size_t i = batch.blockFirst(block); i < batch.blockLast(block); ++i) {
            ++seen[i];
            EXPECT_EQ(batch.slot(i).text, "TAKEN.\n");
        }
    }
    batch.finish();
    EXPECT_EQ(seen, std::vector<int>(50, 1));
}

TEST(Batch, NoGamesOrANegativeCapIsRefused) {
    EXPECT_THROW(Batch(0, {}, 1, 0), BadInput);
    EXPECT_THROW(Batch(1, {}, 1, -1), BadInput);
}

}  // namespace
