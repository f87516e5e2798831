#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "console/clock.h"

namespace console {

// One note or tone: the timer divisor sets the pitch (1193182 / divisor Hz).
struct SoundEntry {
    std::uint32_t divisor = 0;
    std::uint32_t soundTicks = 0;   // note ticks of sound
    std::uint32_t silentTicks = 0;  // note ticks of silence after it
    std::uint32_t totalTicks() const { return soundTicks + silentTicks; }
    friend bool operator==(const SoundEntry&, const SoundEntry&) = default;
};

// An audio device whose own thread plays the queue (the device callback is the player).
// It takes entries with SoundQueue::takeNext and reports SoundQueue::playerIdle when it has
// rendered everything it took and found the queue empty.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Entries wait on an idle queue: start taking them. Called from the game thread.
    virtual void resume() = 0;
    // Blocks until every sample rendered so far has left the device (its buffer included).
    virtual void waitUntilHeard() = 0;
    // Silence at once; no entry is taken afterwards.
    virtual void stopNow() = 0;
};

// First in, first out; at most `capacity` entries wait besides the one sounding, and an
// append made while that many wait holds the caller until the player starts the next one.
//
// Without an output the player is the clock: each entry's start is fixed when it is
// appended (at once on an idle queue, else when the one before it ends), so virtual time
// and real time pace the queue identically and no thread is needed. With an output, the
// output's thread takes the entries and the game thread waits on its starts.
class SoundQueue {
public:
    static constexpr std::size_t capacity = 32;

    explicit SoundQueue(Clock& clock);

    // --- game thread ---
    // Plays through `output` from now on; entries already waiting go to it.
    void attachOutput(SoundOutput* output);
    // Appends at the tail, first waiting while `capacity` entries wait. False if the wait
    // was interrupted (the entry is then dropped and the program must end).
    bool append(const SoundEntry& entry);
    // Waits until the queue is empty and the last entry has at most `ticks` note ticks left.
    bool waitUntilNearlyDone(std::int64_t ticks);
    // Waits until the queue is empty and the last entry has been heard in full.
    bool drain();
    // Drops everything and silences the output at once.
    void stopNow();
    // Entries waiting besides the one sounding.
    std::size_t waitingCount();
    // Called with every entry as it is appended, and the time of the append: lets a test or
    // a benchmark see what was queued and when.
    void setAppendObserver(void (*observer)(void* context, const SoundEntry&, Nanos), void* context) {
        observer_ = observer;
        observerContext_ = context;
    }

    // --- any thread ---
    // Wakes a game thread waiting on the output; its wait then reports an interruption.
    void interrupt();

    // --- the output's thread ---
    // Takes the next entry for playing; it counts as sounding from now. False if empty.
    bool takeNext(SoundEntry& out);
    // The output has finished everything it took and found the queue empty.
    void playerIdle();
    // The output can no longer play; what waits is paced by the clock from now on.
    void outputLost();

private:
    struct Scheduled {
        SoundEntry entry;
        Nanos start;
        Nanos end;
    };

    void advanceLocked(Nanos now);
    void scheduleLocked(const SoundEntry& entry, Nanos now);
    bool waitForOutputLocked(std::unique_lock<std::mutex>& lock, auto done);

    Clock& clock_;
    void (*observer_)(void*, const SoundEntry&, Nanos) = nullptr;
    void* observerContext_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Scheduled> waiting_;
    // Clock pacing: the entry that started last, still sounding until its end.
    Scheduled current_{};
    SoundOutput* output_ = nullptr;
    bool outputSounding_ = false;
    bool interrupted_ = false;
    // Clock pacing: a run of back-to-back entries is timed from its origin in whole note
    // ticks, so a long run does not drift.
    Nanos runOrigin_ = 0;
    std::int64_t runTicks_ = 0;
    Nanos lastEnd_ = 0;
};

}  // namespace console
