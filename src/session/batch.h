#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "session/session.h"

namespace session {

// A step's result in a few words, for programs that read thousands of them: what StepResult
// says but the lines, with the items as bit masks (bit i for item firstItem + i). Made from
// a StepResult by `digestOf`; a batch makes its own from its game's world as it steps, and
// says just what `digestOf` would (tests/session/batch_test.cpp holds it to that).
struct ResultDigest {
    std::size_t textHash = 0;  // std::hash of the answer text
    std::uint32_t textSize = 0;
    int reward = 0;
    int score = 0;
    int maxScore = 0;
    int moves = 0;
    int exitStatus = 0;
    std::int16_t room = -1;  // the RoomId, -1 for none
    std::uint16_t inventory = 0;
    std::uint16_t itemsHere = 0;
    std::uint16_t progress = 0;  // bit i for row i of the progress table
    bool terminated = false;
    bool truncated = false;
    bool done = false;
    bool won = false;
    // The answer's number in its batch, when the batch numbers answers: one number for one
    // text, so a caller that has seen the number need not read the text again.
    std::uint32_t answer = noAnswer;
    static constexpr std::uint32_t noAnswer = 0xFFFFFFFF;
    friend bool operator==(const ResultDigest&, const ResultDigest&) = default;
};

// The digest of `result`, whose answer text is `text`.
ResultDigest digestOf(const StepResult& result, std::string_view text);
// The names of the items of a digest's mask, in the game's order.
std::vector<std::string_view> itemsOf(std::uint16_t mask);
// The names of the progress rows of a digest's mask, in the table's order.
std::vector<std::string_view> progressOf(std::uint16_t mask);

// One game's part of a batch step.
struct BatchSlot {
    Session game;
    // The game's answer, its lines joined with a newline after each (capacity kept from step
    // to step, so a step allocates nothing here once the answers have been seen).
    std::string text;
    // std::hash of `text`, taken on the stepping thread, for a caller that interns answers.
    std::size_t textHash = 0;
    StepResult result;
    int reward = 0;           // the score's change over this step
    bool terminated = false;  // the game ended on this step
    bool truncated = false;   // the step cap was reached on this step, the game going on
    // Set when the step ended the game or reached the cap: the next step resets it.
    bool resetNext = false;

    explicit BatchSlot(const Options& options) : game(options) {}
};

// Many games stepped together over a pool of threads: the program's way to play thousands of
// games a second side by side. A game that ended (or reached the step cap) on one step is
// reset on its next, whose line is not typed: its answer is the new game's first screen, with
// reward 0 and neither flag set. The threads never touch anything but their games' slots.
//
// A step goes in two halves, so the caller can read the first games' results while the pool
// still steps the rest: `begin` checks every line and sets the pool going, `awaitBlock`
// returns once a block of games is stepped; `finish` waits for all of them.
//
// Each thread makes, resets and steps the same games every time: what a game allocates is
// then freed by the thread that allocated it, and the threads never wait on one another's
// allocator.
class Batch {
public:
    // `games` games (at least one) with these options, stepped on `threads` threads (0: as
    // many as the machine has cores, at most one per game). A step cap of 0 is none. With
    // numberAnswers, each digest's `answer` numbers its text (up to maxNumberedAnswers texts
    // a thread; the rest have noAnswer): the threads look each answer up as they step.
    Batch(std::size_t games, const Options& options, std::size_t threads, int maxEpisodeSteps,
          bool numberAnswers = false);
    static constexpr std::size_t maxNumberedAnswers = 1 << 14;
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    std::size_t size() const { return slots_.size(); }
    std::size_t threads() const { return workers_.size(); }
    int maxEpisodeSteps() const { return maxEpisodeSteps_; }

    // Every game anew, up to its first prompt, on the calling thread; the slots then hold
    // the first answers, with reward 0 and neither flag set.
    void reset();
    // Starts a step with lines[i] for game i. The lines are all checked first: a wrong count
    // or a line a game cannot take throws BadInput, and no game moves. The text the lines view
    // must stay as it is until the step is finished (they are read, not copied).
    void begin(const std::vector<std::string_view>& lines);
    // Blocks of games, in order, each [first, last) of the slots.
    std::size_t blocks() const { return blockCount_; }
    std::size_t blockFirst(std::size_t block) const { return std::min(slots_.size(), block * blockSize_); }
    std::size_t blockLast(std::size_t block) const { return std::min(slots_.size(), (block + 1) * blockSize_); }
    bool blockReady(std::size_t block) const;
    // Returns once the block's games are stepped.
    void awaitBlock(std::size_t block) const;
    // Returns once the whole step is done; at once if no step is under way. Rethrows what a
    // thread could not step (only running out of memory is expected to).
    void finish();
    // begin, then finish.
    void step(const std::vector<std::string_view>& lines);

    // Valid from the end of a step (or of a block's wait) to the next begin.
    const BatchSlot& slot(std::size_t i) const { return *slots_[i]; }
    // Every game's digest, side by side in one array: the cheap way to read a whole step.
    const ResultDigest& digest(std::size_t i) const { return digests_[i]; }
    const Session& game(std::size_t i) const { return slots_[i]->game; }

    // Every game's valid-action mask (Session::validActionMask) and compact observation,
    // made on the pool's threads; valid until the next begin or reset.
    void computeFacts();
    // Game i's mask, one byte for each candidate action, and its compactObservationSize numbers.
    const std::uint8_t* mask(std::size_t i) const { return masks_.data() + i * maskSize(); }
    const float* observation(std::size_t i) const { return observations_.data() + i * compactObservationSize; }
    static std::size_t maskSize() { return Session::candidateActions().size(); }

private:
    enum class Job : std::uint8_t { Make, Reset, Step, Facts };
    void work(std::size_t worker);
    void stepSlot(std::size_t i, std::size_t worker);
    void factsOfSlot(std::size_t i);
    void runBlocks(std::size_t worker);
    void run(Job job);
    void stop();

    // The answers each thread has numbered, seen by that thread alone: answer n of thread t
    // is number n * threads + t.
    struct AnswerBook {
        std::unordered_map<std::size_t, std::uint32_t> byHash;
        std::vector<std::string> texts;
        std::uint32_t number(const std::string& text, std::size_t hash);
    };
    std::vector<std::unique_ptr<AnswerBook>> answerBooks_;

    std::vector<std::unique_ptr<BatchSlot>> slots_;
    std::vector<ResultDigest> digests_;
    std::vector<std::uint8_t> masks_;
    std::vector<float> observations_;
    // Each game's mask as its thread makes it (capacity kept), before it is copied side by side.
    std::vector<std::vector<std::uint8_t>> maskScratch_;
    // The lines of the step under way, kept apart from the slots: the caller writes them, the
    // threads only read them, so no slot's memory passes between threads on every step.
    std::vector<std::string_view> lines_;
    int maxEpisodeSteps_ = 0;
    std::size_t blockSize_ = 1;
    std::size_t blockCount_ = 1;
    std::size_t blocksPerWorker_ = 1;
    // A block's state, a cache line each: the threads that land them never share one. A
    // thread wakes the caller only for a block it waits for: a wake is a system call, a
    // block a few dozen games.
    struct alignas(64) BlockState {
        std::atomic<bool> done{false};
        std::atomic<bool> awaited{false};
    };
    std::unique_ptr<BlockState[]> blocks_;
    bool stepping_ = false;
    Job job_ = Job::Make;
    Options options_;

    // The pool: each worker waits for a new generation, claims blocks until none is left,
    // and counts itself idle again.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> generation_{0};
    bool stopping_ = false;
    std::atomic<std::size_t> busyWorkers_{0};
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace session
