#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "console/music.h"
#include "console/sound_queue.h"
#include "headless.h"

using console::noteTicksToNanos;
using console::SoundEntry;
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
    for (const char* s : {"L2MBO6AO5AO4AO3AO2AO1A", "L2MBO6BO5BO4BO3BO2BO1B", "L2MBO6CO5CO4CO3CO2CO1C",
                          "L2MBO6DO5DO4DO3DO2DO1D"}) {
        h.console.playMusic(s);
    }
    EXPECT_EQ(h.clock.now(), 0);
    EXPECT_EQ(h.sound.waitingCount(), 23u);  // the first is already sounding
}

TEST(SoundQueue, FullQueueHoldsTheCallerUntilTheNextEntryStarts) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(queue.append(halfNote(2711)));  // one sounding, 32 waiting
    EXPECT_EQ(clock.now(), 0);
    ASSERT_TRUE(queue.append(console::toneEntry(600, 1)));
    EXPECT_EQ(clock.now(), halfNoteNanos);  // it waited for the second note to start
    EXPECT_EQ(queue.waitingCount(), 32u);
}

TEST(SoundQueue, ForegroundMusicWaitsUntilTheLastNoteHasTenTicksLeft) {
    Headless h;
    h.console.playMusic("L2O4AB");  // foreground, the start mode
    EXPECT_EQ(h.clock.now(), noteTicksToNanos(2 * 582 - 10));
}

TEST(SoundQueue, EndProgramReturnsOnlyAfterEverythingQueuedHasSounded) {
    Headless h;
    h.console.playMusic("L2MBO4A");
    h.console.playTone(600, 1);
    EXPECT_THROW(h.console.endProgram(), console::ProgramExit);
    EXPECT_EQ(h.clock.now(), noteTicksToNanos(582 + 32));
    EXPECT_TRUE(h.host.finished());
}

TEST(SoundQueue, EntryAppendedToAnIdleQueueStartsAtOnce) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    ASSERT_TRUE(queue.append(console::toneEntry(600, 1)));
    clock.waitUntil(noteTicksToNanos(1000));  // long idle
    ASSERT_TRUE(queue.append(console::toneEntry(600, 1)));
    EXPECT_EQ(queue.waitingCount(), 0u);  // the new tone is sounding, not waiting
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(clock.now(), noteTicksToNanos(1000) + noteTicksToNanos(32));
}

TEST(SoundQueue, LongRunDoesNotDrift) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(queue.append(halfNote(2711)));
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(clock.now(), noteTicksToNanos(2000 * 582));
}

namespace {

// A stand-in for an audio device: its own thread takes entries and "plays" each for a
// few microseconds.
class ThreadOutput final : public console::SoundOutput {
public:
    explicit ThreadOutput(console::SoundQueue& queue) : queue_(queue), thread_([this] { run(); }) {}
    ~ThreadOutput() override {
        quit_ = true;
        wake_.notify_all();
        thread_.join();
    }
    void resume() override {
        std::lock_guard lock(mutex_);
        awake_ = true;
        wake_.notify_all();
    }
    void waitUntilHeard() override {}
    void stopNow() override {}
    std::vector<SoundEntry> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }

private:
    void run() {
        while (!quit_) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return awake_ || quit_; });
                awake_ = false;
            }
            SoundEntry e;
            while (!quit_ && queue_.takeNext(e)) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                std::lock_guard lock(mutex_);
                played_.push_back(e);
            }
            queue_.playerIdle();
        }
    }
    console::SoundQueue& queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool awake_ = false;
    std::atomic<bool> quit_{false};
    std::vector<SoundEntry> played_;
    std::thread thread_;
};

}  // namespace

TEST(SoundQueue, ProducerAndPlayerThreadsKeepOrderAndTheLimit) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    ThreadOutput output{queue};
    queue.attachOutput(&output);
    constexpr std::uint32_t count = 500;
    for (std::uint32_t i = 1; i <= count; ++i) {
        ASSERT_TRUE(queue.append({i, 1, 0}));
        EXPECT_LE(queue.waitingCount(), console::SoundQueue::capacity);
    }
    ASSERT_TRUE(queue.drain());
    const auto played = output.played();
    ASSERT_EQ(played.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(played[i].divisor, i + 1);
    queue.attachOutput(nullptr);
}

namespace {

// An output that takes nothing: whatever is appended stays waiting.
struct NeverPlays final : console::SoundOutput {
    void resume() override {}
    void waitUntilHeard() override {}
    void stopNow() override {}
};

}  // namespace

TEST(SoundQueue, InterruptWakesAProducerBlockedOnAFullQueue) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    NeverPlays stuck;  // the 33rd append blocks until interrupted
    queue.attachOutput(&stuck);
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(queue.append(halfNote(2711)));
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.interrupt();
    });
    EXPECT_FALSE(queue.append(halfNote(2711)));
    interrupter.join();
}

TEST(SoundQueue, LostOutputFallsBackToClockPacing) {
    console::VirtualClock clock;
    console::SoundQueue queue{clock};
    NeverPlays silent;
    queue.attachOutput(&silent);
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(queue.append(halfNote(2711)));
    queue.outputLost();
    ASSERT_TRUE(queue.append(halfNote(2711)));  // no hang: the clock makes room
    ASSERT_TRUE(queue.drain());
    EXPECT_EQ(clock.now(), noteTicksToNanos(33 * 582));
}
