#include "session/batch.h"

#include <chrono>
#include <utility>

#include "game/endgame/progress.h"

namespace session {

namespace {

// Blocks per thread: enough that a slow game does not hold up a thread's whole share, few
// enough that claiming one costs nothing beside stepping it.
constexpr std::size_t blocksPerThread = 4;
// How long a thread looks for the next step before it sleeps: longer than a program takes
// to read a step's results and make the next lines (a few hundred nanoseconds a game).
constexpr std::chrono::microseconds lookBeforeSleep{500};

void join(const std::vector<std::string>& lines, std::string& text) {
    text.clear();
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
}

std::uint16_t maskOf(const std::vector<std::string_view>& items) {
    std::uint16_t mask = 0;
    for (const std::string_view name : items) {
        for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
            // The result's names are the item table's own: the same memory, not only the same text.
            if (game::world::itemName(item).data() == name.data())
                mask |= static_cast<std::uint16_t>(1u << (item - game::world::firstItem));
        }
    }
    return mask;
}

}  // namespace

ResultDigest digestOf(const StepResult& result, std::string_view text) {
    ResultDigest out;
    out.textHash = std::hash<std::string_view>{}(text);
    out.textSize = static_cast<std::uint32_t>(text.size());
    out.score = static_cast<int>(result.score);
    out.maxScore = result.maxScore;
    out.moves = result.moves;
    out.exitStatus = result.exitStatus;
    out.room = result.room ? static_cast<std::int16_t>(*result.room) : std::int16_t{-1};
    out.inventory = maskOf(result.inventory);
    out.itemsHere = maskOf(result.itemsHere);
    for (const std::string_view name : result.progress) {
        for (std::size_t row = 0; row < game::endgame::progressTable.size(); ++row) {
            if (game::endgame::progressTable[row].name.data() == name.data())
                out.progress |= static_cast<std::uint16_t>(1u << row);
        }
    }
    out.done = result.done;
    out.won = result.won;
    return out;
}

std::vector<std::string_view> itemsOf(std::uint16_t mask) {
    std::vector<std::string_view> names;
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        if ((mask & (1u << (item - game::world::firstItem))) != 0) names.push_back(game::world::itemName(item));
    }
    return names;
}

std::vector<std::string_view> progressOf(std::uint16_t mask) {
    std::vector<std::string_view> names;
    for (std::size_t row = 0; row < game::endgame::progressTable.size(); ++row) {
        if ((mask & (1u << row)) != 0) names.push_back(game::endgame::progressTable[row].name);
    }
    return names;
}

std::uint32_t Batch::AnswerBook::number(const std::string& text, std::size_t hash) {
    if (const auto found = byHash.find(hash); found != byHash.end()) {
        // Two texts of one hash: the first keeps the number, the second goes without.
        return texts[found->second] == text ? found->second : ResultDigest::noAnswer;
    }
    if (texts.size() >= maxNumberedAnswers) return ResultDigest::noAnswer;
    const auto made = static_cast<std::uint32_t>(texts.size());
    texts.push_back(text);
    byHash.emplace(hash, made);
    return made;
}

Batch::Batch(std::size_t games, const Options& options, std::size_t threads, int maxEpisodeSteps, bool numberAnswers)
    : maxEpisodeSteps_(maxEpisodeSteps), options_(options) {
    if (games == 0) throw BadInput("a batch has at least one game");
    if (maxEpisodeSteps < 0) throw BadInput("the step cap is 0 (none) or more");
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min(threads, games);
    // Each thread's share is whole blocks; the last blocks may be short or empty.
    const std::size_t share = (games + threads - 1) / threads;
    blocksPerWorker_ = std::min(blocksPerThread, share);
    blockSize_ = (share + blocksPerWorker_ - 1) / blocksPerWorker_;
    blockCount_ = threads * blocksPerWorker_;
    blocks_ = std::make_unique<BlockState[]>(blockCount_);
    if (numberAnswers) {
        for (std::size_t t = 0; t < threads; ++t) answerBooks_.push_back(std::make_unique<AnswerBook>());
    }
    slots_.resize(games);
    digests_.resize(games);
    lines_.resize(games);
    workers_.reserve(threads);
    try {
        for (std::size_t t = 0; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
        run(Job::Make);
        finish();
    } catch (...) {
        stop();
        throw;
    }
}

Batch::~Batch() { stop(); }

void Batch::stop() {
    try {
        finish();
    } catch (...) {
        // Only the threads' own failures come here; the games are being dropped anyway.
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void Batch::reset() {
    finish();
    run(Job::Reset);
    finish();
}

void Batch::begin(const std::vector<std::string_view>& lines) {
    finish();
    if (lines.size() != slots_.size()) {
        throw BadInput("a batch of " + std::to_string(slots_.size()) + " games takes " + std::to_string(slots_.size()) +
                       " lines, not " + std::to_string(lines.size()));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            Session::checkLine(lines[i]);
        } catch (const BadInput& error) {
            throw BadInput("line " + std::to_string(i) + ": " + error.what());
        }
    }
    std::copy(lines.begin(), lines.end(), lines_.begin());
    run(Job::Step);
}

void Batch::run(Job job) {
    job_ = job;
    for (std::size_t b = 0; b < blockCount_; ++b) blocks_[b].done.store(false, std::memory_order_relaxed);
    stepping_ = true;
    busyWorkers_.store(workers_.size(), std::memory_order_relaxed);
    {
        const std::lock_guard lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
}

bool Batch::blockReady(std::size_t block) const { return blocks_[block].done.load(std::memory_order_acquire); }

void Batch::awaitBlock(std::size_t block) const {
    BlockState& state = blocks_[block];
    // A block lands within microseconds of the last: looked for a while first, as the threads
    // look for the next step, since a wake-up from sleep takes longer than the wait.
    const auto until = std::chrono::steady_clock::now() + lookBeforeSleep;
    while (!state.done.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::yield();
    }
    if (state.done.load(std::memory_order_acquire)) return;
    // Said before looking again, both sequentially consistent: either the thread that lands
    // the block sees it is awaited, or this wait sees it landed.
    state.awaited.store(true, std::memory_order_seq_cst);
    state.done.wait(false, std::memory_order_seq_cst);
    state.awaited.store(false, std::memory_order_relaxed);
}

void Batch::finish() {
    if (!stepping_) return;
    // Every thread counts itself idle only once its blocks have all landed.
    for (std::size_t busy; (busy = busyWorkers_.load(std::memory_order_acquire)) != 0;) {
        busyWorkers_.wait(busy, std::memory_order_acquire);
    }
    stepping_ = false;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Batch::step(const std::vector<std::string_view>& lines) {
    begin(lines);
    finish();
}

void Batch::stepSlot(std::size_t i, std::size_t worker) {
    BatchSlot& slot = *slots_[i];
    if (slot.resetNext) {
        slot.result = slot.game.reset(slot.game.options(), Detail::LinesOnly);
        join(slot.result.lines, slot.text);
        slot.reward = 0;
        slot.terminated = slot.truncated = slot.resetNext = false;
    } else {
        const float before = slot.game.score();
        slot.game.step(lines_[i], slot.result, slot.text, Detail::LinesOnly);
        slot.reward = static_cast<int>(slot.result.score - before);
        slot.terminated = slot.result.done;
        slot.truncated = !slot.terminated && maxEpisodeSteps_ > 0 && slot.result.moves >= maxEpisodeSteps_;
        slot.resetNext = slot.terminated || slot.truncated;
    }
    const StepResult& result = slot.result;
    ResultDigest& digest = digests_[i];
    digest.textHash = std::hash<std::string_view>{}(slot.text);
    digest.textSize = static_cast<std::uint32_t>(slot.text.size());
    digest.score = static_cast<int>(result.score);
    digest.maxScore = result.maxScore;
    digest.moves = result.moves;
    digest.exitStatus = result.exitStatus;
    digest.room = result.room ? static_cast<std::int16_t>(*result.room) : std::int16_t{-1};
    // The masks from the world itself, by the tests the result's names were picked by.
    const game::world::WorldState& state = slot.game.world();
    std::uint16_t inventory = 0;
    std::uint16_t itemsHere = 0;
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        const auto bit = static_cast<std::uint16_t>(1u << (item - game::world::firstItem));
        if (state.isCarried(item)) inventory |= bit;
        if (state.liesHere(item)) itemsHere |= bit;
    }
    digest.inventory = inventory;
    digest.itemsHere = itemsHere;
    digest.progress = game::endgame::progressOf(state);
    digest.done = result.done;
    digest.won = result.won;
    digest.reward = slot.reward;
    digest.terminated = slot.terminated;
    digest.truncated = slot.truncated;
    slot.textHash = digest.textHash;
    if (!answerBooks_.empty()) {
        const std::uint32_t local = answerBooks_[worker]->number(slot.text, digest.textHash);
        digest.answer = local == ResultDigest::noAnswer ? ResultDigest::noAnswer
                                                        : static_cast<std::uint32_t>(local * workers_.size() + worker);
    }
}

void Batch::factsOfSlot(std::size_t i) {
    const Session& game = slots_[i]->game;
    game.validActionMask(maskScratch_[i]);
    std::copy(maskScratch_[i].begin(), maskScratch_[i].end(),
              masks_.begin() + static_cast<std::ptrdiff_t>(i * maskSize()));
    compactObservation(game.world(), observations_.data() + i * compactObservationSize);
}

void Batch::computeFacts() {
    finish();
    masks_.resize(slots_.size() * maskSize());
    observations_.resize(slots_.size() * compactObservationSize);
    maskScratch_.resize(slots_.size());
    run(Job::Facts);
    finish();
}

void Batch::runBlocks(std::size_t worker) {
    // Block b is thread b % threads' own: the first blocks a caller reads are then the first
    // each thread steps, and all threads land theirs at once.
    for (std::size_t block = worker; block < blockCount_; block += workers_.size()) {
        try {
            for (std::size_t i = blockFirst(block); i < blockLast(block); ++i) {
                switch (job_) {
                    case Job::Make: slots_[i] = std::make_unique<BatchSlot>(options_); [[fallthrough]];
                    case Job::Reset: slots_[i]->resetNext = true; [[fallthrough]];
                    case Job::Step: stepSlot(i, worker); break;
                    case Job::Facts: factsOfSlot(i); break;
                }
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        BlockState& state = blocks_[block];
        state.done.store(true, std::memory_order_seq_cst);
        if (state.awaited.load(std::memory_order_seq_cst)) state.done.notify_all();
    }
}

void Batch::work(std::size_t worker) {
    std::uint64_t seen = 0;
    for (;;) {
        // A program steps its batch again within microseconds: a thread that looks a while
        // before it sleeps is not put to sleep and woken on every step. Bounded, so an idle
        // batch costs nothing.
        const auto until = std::chrono::steady_clock::now() + lookBeforeSleep;
        while (generation_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_.load(std::memory_order_acquire) != seen; });
            if (stopping_) return;
            seen = generation_.load(std::memory_order_acquire);
        }
        runBlocks(worker);
        if (busyWorkers_.fetch_sub(1, std::memory_order_acq_rel) == 1) busyWorkers_.notify_all();
    }
}

}  // namespace session
