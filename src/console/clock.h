#pragma once

#include <atomic>
#include <cstdint>

#include "console/exit_status.h"

namespace console {

// Nanoseconds since an arbitrary origin; every clock in the program counts in these.
using Nanos = std::int64_t;

constexpr Nanos nanosPerMilli = 1'000'000;

// 1193182 Hz: the input clock of the timer that paces sound and the clock tick.
constexpr std::int64_t timerHz = 1193182;
// One note tick is 2048 timer counts; 32 of them make one clock tick (65536 counts).
constexpr std::int64_t countsPerNoteTick = 2048;
constexpr std::int64_t noteTicksPerClockTick = 32;

// Exact length of a run of note ticks, rounded down to the nanosecond; callers convert whole
// runs from a fixed origin so that rounding never accumulates. Whole spans of 1193182 ticks
// are counted apart from the rest, so that a run of years does not overflow.
// 1193182 note ticks last exactly 2048 s.
constexpr Nanos noteTickSpanNanos = countsPerNoteTick * 1'000'000'000;
constexpr Nanos noteTicksToNanos(std::int64_t ticks) {
    return ticks / timerHz * noteTickSpanNanos + ticks % timerHz * noteTickSpanNanos / timerHz;
}

// How a wait ended: in full, or cut short because the program must stop now, with the exit
// status the program then ends with. The status travels with the wait, so whoever waited
// can end the program without asking anyone else why.
struct WaitResult {
    // 0: waited in full.
    int stopStatus = 0;

    constexpr WaitResult() = default;
    // Yes or no from a clock that knows no reason: a stop as by Ctrl-C.
    constexpr WaitResult(bool inFull) : stopStatus(inFull ? 0 : interruptedStatus) {}
    static constexpr WaitResult stopped(int status) {
        WaitResult result;
        result.stopStatus = status != 0 ? status : interruptedStatus;
        return result;
    }
    constexpr explicit operator bool() const { return stopStatus == 0; }
};

// A source of time that can also be waited on. Real time sleeps; virtual time jumps.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic; never goes back.
    virtual Nanos now() const = 0;
    // Returns once now() >= t, or at once, stopped with its exit status, if the program has
    // been told to stop (a signal, the terminal or the window going away); then the caller
    // must end the program with that status.
    virtual WaitResult waitUntil(Nanos t) = 0;
};

// Time that passes only when someone waits: tests and --fast run whole games in it.
class VirtualClock final : public Clock {
public:
    Nanos now() const override { return now_; }
    WaitResult waitUntil(Nanos t) override {
        if (t > now_) now_ = t;
        return {};
    }

private:
    Nanos now_ = 0;
};

// Virtual time until catchUp(), then `real` time from where the virtual time had got to:
// a saved game is played again at once, and the game goes on in real time without a jump
// back. now() may be read from any thread (an audio device's).
class CatchUpClock final : public Clock {
public:
    explicit CatchUpClock(Clock& real) : real_(real) {}
    Nanos now() const override {
        return caughtUp_.load(std::memory_order_acquire) ? real_.now() - offset_
                                                         : virtual_.load(std::memory_order_relaxed);
    }
    WaitResult waitUntil(Nanos t) override {
        if (caughtUp_.load(std::memory_order_relaxed)) return real_.waitUntil(t + offset_);
        if (t > virtual_.load(std::memory_order_relaxed)) virtual_.store(t, std::memory_order_relaxed);
        return {};
    }
    // From now on the real clock's time; once only, on the thread that waits.
    void catchUp() {
        if (caughtUp_.load(std::memory_order_relaxed)) return;
        offset_ = real_.now() - virtual_.load(std::memory_order_relaxed);
        caughtUp_.store(true, std::memory_order_release);
    }
    bool caughtUp() const { return caughtUp_.load(std::memory_order_acquire); }

private:
    Clock& real_;
    std::atomic<Nanos> virtual_{0};
    Nanos offset_ = 0;  // written before caughtUp_ is set, read only after
    std::atomic<bool> caughtUp_{false};
};

}  // namespace console
