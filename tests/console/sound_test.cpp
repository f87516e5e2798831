#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/music.h"
#include "console/sound_queue.h"
#include "headless.h"
#include "recording_output.h"
#include "sound_feed.h"

using console::noteTicksToNanos;
using console::SoundEntry;
using testing_support::appendWhenRoom;
using testing_support::Headless;

namespace {

std::vector<SoundEntry> parse(std::string_view text, console::MusicSettings& settings) {
    std::vector<SoundEntry> notes;
    console::parseMusic(text, settings, notes);
    return notes;
}

constexpr SoundEntry halfNote(std::uint32_t divisor) { return {divisor, 510, 72}; }
const console::Nanos halfNoteNanos = noteTicksToNanos(582);

}  // namespace

TEST(Music, HalfNotesLast582TicksWith72Silent) {
    EXPECT_EQ(console::noteTicks(1, 120), 1165u);
    EXPECT_EQ(console::noteTicks(2, 120), 582u);
    console::MusicSettings settings;
    const auto notes = parse("L2MBO4A", settings);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].soundTicks, 510u);
    EXPECT_EQ(notes[0].silentTicks, 72u);
    EXPECT_TRUE(settings.background);
}

TEST(Music, DivisorsHalveOncePerOctaveDroppingTheRemainder) {
    struct Case {
        int semitone, octave;
        std::uint32_t divisor;
    };
    const Case cases[] = {
        {9, 0, 10847}, {9, 1, 5423}, {9, 2, 2711}, {0, 1, 9039}, {0, 6, 282}, {11, 6, 150}, {2, 3, 2008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        EXPECT_EQ(console::noteDivisor(c.semitone, c.octave), c.divisor);
    }
    // A in octave 1 sounds at 220.0 Hz and in octave 2 at 440.1 Hz; C in octave 1 at 132.0 Hz.
    EXPECT_NEAR(1193182.0 / console::noteDivisor(9, 1), 220.0, 0.05);
    EXPECT_NEAR(1193182.0 / console::noteDivisor(9, 2), 440.1, 0.05);
    EXPECT_NEAR(1193182.0 / console::noteDivisor(0, 1), 132.0, 0.05);
}

TEST(Music, ParserSkipsBlanksTakesEitherCaseAndKeepsSettings) {
    console::MusicSettings settings;
    const auto first = parse("l2 mb o6 a o5A", settings);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].divisor, console::noteDivisor(9, 6));
    EXPECT_EQ(first[1].divisor, console::noteDivisor(9, 5));
    const auto second = parse("B", settings);  // octave 5 and half notes carry over
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].divisor, console::noteDivisor(11, 5));
    EXPECT_EQ(second[0].totalTicks(), 582u);
}

TEST(Music, ToneDivisorIsTimerClockOverFrequencyAnd32TicksPerClockTick) {
    EXPECT_EQ(console::toneEntry(700, 1), (SoundEntry{1704, 32, 0}));
    EXPECT_EQ(console::toneEntry(500, 1), (SoundEntry{2386, 32, 0}));
    EXPECT_EQ(console::toneEntry(600, 1), (SoundEntry{1988, 32, 0}));
}

TEST(SoundQueue, FourMusicStringsReturnAtOnceWith24Waiting) {
    Headless h;
    for (const char* s :
         {"L2MBO6AO5AO4AO3AO2AO1A", "L2MBO6BO5BO4BO3BO2BO1B", "L2MBO6CO5CO4CO3CO2CO1C", "L2MBO6DO5DO4DO3DO2DO1D"}) {
        h.console.playMusic(s);
    }
    EXPECT_EQ(h.clock.now(), 0);
    EXPECT_EQ(h.sound.waitingCount(), 23u);  // the first is already sounding
}

TEST(SoundQueue, FullQueueRefusesUntilTheNextEntryStarts) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    EXPECT_EQ(queue.fullUntil(), std::nullopt);
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(queue.appendNow(halfNote(2711)));  // one sounding, 32 waiting
    EXPECT_EQ(queue.fullUntil(), halfNoteNanos);                                // when the second note starts
    EXPECT_FALSE(queue.appendNow(console::toneEntry(600, 1)));
    EXPECT_EQ(queue.waitingCount(), 32u);  // nothing appended
    clock.waitUntil(halfNoteNanos - 1);
    EXPECT_FALSE(queue.appendNow(console::toneEntry(600, 1)));
    clock.waitUntil(halfNoteNanos);
    EXPECT_EQ(queue.fullUntil(), std::nullopt);
    ASSERT_TRUE(queue.appendNow(console::toneEntry(600, 1)));
    EXPECT_EQ(queue.waitingCount(), 32u);
    EXPECT_EQ(clock.now(), halfNoteNanos);  // the queue itself never waited
}

TEST(SoundQueue, ForegroundMusicWaitsUntilTheLastNoteHasTenTicksLeft) {
    Headless h;
    h.console.playMusic("L2O4AB");  // foreground, the start mode
    h.console.settle();
    EXPECT_EQ(h.clock.now(), noteTicksToNanos(2 * 582 - 10));
}

TEST(SoundQueue, EndProgramReturnsOnlyAfterEverythingQueuedHasSounded) {
    Headless h;
    h.console.playMusic("L2MBO4A");
    h.console.playTone(600, 1);
    EXPECT_THROW(h.console.endProgram(), console::ProgramExit);
    h.console.settle();
    EXPECT_EQ(h.clock.now(), noteTicksToNanos(582 + 32));
    EXPECT_TRUE(h.host.finished());
}

TEST(SoundQueue, EntryAppendedToAnIdleQueueStartsAtOnce) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    ASSERT_TRUE(queue.appendNow(console::toneEntry(600, 1)));
    clock.waitUntil(noteTicksToNanos(1000));  // long idle
    ASSERT_TRUE(queue.appendNow(console::toneEntry(600, 1)));
    EXPECT_EQ(queue.waitingCount(), 0u);  // the new tone is sounding, not waiting
    ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(clock.now(), noteTicksToNanos(1000) + noteTicksToNanos(32));
}

TEST(SoundQueue, LongRunDoesNotDrift) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(appendWhenRoom(queue, clock, halfNote(2711)));
    ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(clock.now(), noteTicksToNanos(2000 * 582));
}

TEST(SoundQueue, HandsEachEntryToTheOutputWithItsStartOnTheRunsTickGrid) {
    console::VirtualClock clock;
    testing_support::RecordingOutput output{clock};
    console::SoundQueue queue{clock, &output};
    ASSERT_TRUE(queue.appendNow(halfNote(2711)));
    ASSERT_TRUE(queue.appendNow(console::toneEntry(600, 1)));
    clock.waitUntil(noteTicksToNanos(582 + 32 + 5));  // idle for five ticks
    ASSERT_TRUE(queue.appendNow(console::toneEntry(700, 1)));
    const auto& played = output.played();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].start, (console::SoundStart{0, 0}));
    EXPECT_EQ(played[1].start, (console::SoundStart{0, 582}));  // back to back: the same run
    EXPECT_EQ(played[1].at, 0);                                 // handed over at once
    const console::Nanos later = noteTicksToNanos(582 + 32 + 5);
    EXPECT_EQ(played[2].start, (console::SoundStart{later, 0}));  // after a gap: a new run
}

TEST(SoundQueue, DrainWaitsForTheOutputsLatencyAfterTheLastEnd) {
    console::VirtualClock clock;
    testing_support::RecordingOutput output{clock};
    output.setLatency(30 * console::nanosPerMilli);
    console::SoundQueue queue{clock, &output};
    ASSERT_TRUE(queue.appendNow(console::toneEntry(600, 1)));
    ASSERT_TRUE(clock.waitUntil(queue.nearlyDoneAt(0)));
    EXPECT_EQ(clock.now(), noteTicksToNanos(32));  // the game's pace ignores the output
    ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(clock.now(), noteTicksToNanos(32) + 30 * console::nanosPerMilli);
}

TEST(SoundQueue, StopNowEmptiesTheQueueAndSilencesTheOutput) {
    console::VirtualClock clock;
    testing_support::RecordingOutput output{clock};
    console::SoundQueue queue{clock, &output};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue.appendNow(halfNote(2711)));
    queue.stopNow();
    EXPECT_EQ(output.stops(), 1);
    EXPECT_EQ(queue.waitingCount(), 0u);
    ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(clock.now(), 0);
    ASSERT_TRUE(queue.appendNow(halfNote(2711)));  // and the next entry opens a run at once
    EXPECT_EQ(output.played().back().start, (console::SoundStart{0, 0}));
}

namespace {

// Real time, as the game has it; a wait ends early, false, once stop() is called.
class StoppableClock final : public console::Clock {
public:
    console::Nanos now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    console::WaitResult waitUntil(console::Nanos t) override {
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t));
        return !changed_.wait_until(lock, until, [&] { return stopped_; });
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

// A stand-in for an audio device: its own thread takes what the queue hands over and "plays"
// each entry when its start comes round on the clock.
class ThreadOutput final : public console::SoundOutput {
public:
    explicit ThreadOutput(console::Clock& clock) : clock_(clock), thread_([this] { run(); }) {}
    ~ThreadOutput() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void play(const SoundEntry& entry, const console::SoundStart& start) override {
        {
            std::lock_guard lock(mutex_);
            inbox_.push_back({entry, start});
        }
        wake_.notify_all();
    }
    void stopNow() override {
        std::lock_guard lock(mutex_);
        inbox_.clear();
    }
    console::Nanos latency() const override { return 0; }
    std::vector<SoundEntry> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }
    bool inOrder() {
        std::lock_guard lock(mutex_);
        return inOrder_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        console::Nanos lastStart = 0;
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || !inbox_.empty(); });
            if (quit_ && inbox_.empty()) return;
            const auto [entry, start] = inbox_.front();
            inbox_.pop_front();
            lock.unlock();
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start.at())));
            lock.lock();
            if (start.at() < lastStart || clock_.now() < start.at()) inOrder_ = false;
            lastStart = start.at();
            played_.push_back(entry);
        }
    }
    console::Clock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<SoundEntry, console::SoundStart>> inbox_;
    bool quit_ = false;
    bool inOrder_ = true;
    std::vector<SoundEntry> played_;
    std::thread thread_;
};

}  // namespace

TEST(SoundQueue, ProducerAndPlayerThreadsKeepOrderAndTheLimit) {
    StoppableClock clock;
    std::vector<SoundEntry> played;
    constexpr std::uint32_t count = 300;
    bool inOrder = false;
    {
        ThreadOutput output{clock};
        console::SoundQueue queue{clock, &output};
        for (std::uint32_t i = 1; i <= count; ++i) {
            ASSERT_TRUE(appendWhenRoom(queue, clock, {i, 1, 0}));
            EXPECT_LE(queue.waitingCount(), console::SoundQueue::capacity);
        }
        ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
        // The last start has come round on the clock; give the player a moment to catch up.
        for (int i = 0; i < 200 && output.played().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        played = output.played();
        inOrder = output.inOrder();
    }
    ASSERT_EQ(played.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(played[i].divisor, i + 1);
    EXPECT_TRUE(inOrder) << "an entry was played before its start or out of order";
}

namespace {

// An output that plays nothing at all.
struct NeverPlays final : console::SoundOutput {
    void play(const SoundEntry&, const console::SoundStart&) override {}
    void stopNow() override {}
    console::Nanos latency() const override { return 0; }
};

}  // namespace

TEST(SoundQueue, AnOutputThatPlaysNothingNeverHoldsTheQueue) {
    console::VirtualClock clock;
    NeverPlays silent;
    console::SoundQueue queue{clock, &silent};
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(queue.appendNow(halfNote(2711)));
    ASSERT_TRUE(appendWhenRoom(queue, clock, halfNote(2711)));  // no hang: the clock makes room
    ASSERT_TRUE(clock.waitUntil(queue.drainedAt()));
    EXPECT_EQ(clock.now(), noteTicksToNanos(34 * 582));
}

namespace {

struct SavedQueue {
    std::vector<console::Nanos> starts;  // from now
    console::Nanos runStart = 0;         // from now
    std::int64_t runTicks = 0;
    console::Nanos lastEnd = 0;  // from now
};

std::string bytesOf(const SavedQueue& q) {
    console::StateWriter out;
    out.u32(static_cast<std::uint32_t>(q.starts.size()));
    for (console::Nanos start : q.starts) out.i64(start);
    out.i64(q.runStart);
    out.i64(q.runTicks);
    out.i64(q.lastEnd);
    return out.take();
}

}  // namespace

// Given a saved queue no queue can hold (times out of turn, a run that does not add up,
// numbers at the edges of their fields), when it is loaded, then it is refused and the queue
// is left as it was; a sound one reads back byte for byte.
TEST(SoundQueueState, OnlyAQueueThatCanBeIsLoaded) {
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const console::Nanos note = noteTicksToNanos(582);
    const console::Nanos sounding = -noteTicksToNanos(100);  // the run began 100 ticks ago
    const console::Nanos longest = noteTicksToNanos(console::SoundQueue::maxEntryTicks);
    const console::Nanos day = console::SoundQueue::quietAfter;
    struct Case {
        const char* name;
        SavedQueue saved;
        bool sound;
    };
    const std::vector<Case> cases{
        {"idle from the start", {{}, 0, 0, 0}, true},
        {"a note sounding, two waiting",
         {{sounding + note, sounding + noteTicksToNanos(2 * 582)},
          sounding,
          3 * 582,
          sounding + noteTicksToNanos(3 * 582)},
         true},
        {"silent for a day", {{}, -day, 0, -day}, true},
        {"silent for longer", {{}, -day - 1, 0, -day - 1}, false},
        {"a run's start at the edge of its field", {{}, min, 0, 0}, false},
        {"an end at the edge of its field", {{}, 0, 0, max}, false},
        {"run ticks at the edge of their field", {{}, 0, max, 0}, false},
        {"run ticks negative", {{}, 0, -1, 0}, false},
        {"a run that does not add up", {{note}, -note, 3 * 582, 2 * note}, false},
        {"a start in the past", {{-1}, -2 * note, 2 * 582, 0}, false},
        {"starts out of order", {{2 * note, note}, -note, 3 * 582, 2 * note}, false},
        {"a start longer after the one before than any entry lasts", {{longest + 1}, 0, 0, 0}, false},
        {"a start at the edge of its field", {{max}, 0, 0, 0}, false},
        {"an end before the last start", {{2 * note}, -note, 1, noteTicksToNanos(1) - note}, false},
    };
    Headless h;
    console::SoundQueue queue{h.clock};
    queue.appendNow(halfNote(1000));
    console::StateWriter was;
    queue.save(was);
    for (const Case& c : cases) {
        const std::string bytes = bytesOf(c.saved);
        console::StateReader in(bytes);
        if (c.sound) {
            ASSERT_NO_THROW(queue.load(in)) << c.name;
            console::StateWriter again;
            queue.save(again);
            EXPECT_EQ(again.bytes(), bytes) << c.name;
            console::StateReader back(was.bytes());
            queue.load(back);
        } else {
            EXPECT_THROW(queue.load(in), console::StateError) << c.name;
        }
        console::StateWriter now;
        queue.save(now);
        EXPECT_EQ(now.bytes(), was.bytes()) << c.name;
    }
}

// Given a queue that has played on and on without a gap, and one silent for years, when
// each is saved, then its numbers stay small and it reads back as itself: the run is written
// from its last whole span of ticks, and a long silence as a day's.
TEST(SoundQueueState, LongRunsAndLongSilencesAreSavedSmall) {
    Headless h;
    console::SoundQueue queue{h.clock};
    // Two hours and more of back-to-back tones: past where its ticks, in nanoseconds, overflowed.
    for (int i = 0; i < 4000; ++i) appendWhenRoom(queue, h.clock, {1000, 2048, 0});
    console::StateWriter running;
    queue.save(running);
    console::SoundQueue copy{h.clock};
    console::StateReader in(running.bytes());
    ASSERT_NO_THROW(copy.load(in));
    EXPECT_EQ(copy.drainedAt(), queue.drainedAt());
    EXPECT_EQ(copy.nearlyDoneAt(10), queue.nearlyDoneAt(10));
    h.clock.waitUntil(h.clock.now() + 40LL * 365 * console::SoundQueue::quietAfter);
    console::StateWriter silent;
    queue.save(silent);
    console::StateReader quiet(silent.bytes());
    ASSERT_NO_THROW(copy.load(quiet));
    console::StateWriter again;
    copy.save(again);
    EXPECT_EQ(again.bytes(), silent.bytes());
}
