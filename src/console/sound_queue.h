#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "console/clock.h"
#include "console/state_bytes.h"

namespace console {

// One note or tone: the timer divisor sets the pitch (1193182 / divisor Hz).
struct SoundEntry {
    std::uint32_t divisor = 0;
    std::uint32_t soundTicks = 0;   // note ticks of sound
    std::uint32_t silentTicks = 0;  // note ticks of silence after it
    std::uint32_t totalTicks() const { return soundTicks + silentTicks; }
    friend bool operator==(const SoundEntry&, const SoundEntry&) = default;
};

// When an entry sounds, on the queue's clock. Entries that follow one another without a gap
// form a run, timed in whole note ticks from the run's start so that it never drifts.
struct SoundStart {
    Nanos run = 0;           // when the run began
    std::int64_t ticks = 0;  // note ticks from the run's start to this entry's
    Nanos at() const { return run + noteTicksToNanos(ticks); }
    friend bool operator==(const SoundStart&, const SoundStart&) = default;
};

// Something that makes entries heard: it renders each at the time it is given and decides
// nothing about timing. The queue calls it on the game thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Sound `entry` from `start` on. Entries come in order, none before the one ahead has
    // ended; within a run every edge falls exactly `start.ticks` after the run's start.
    // Never blocks.
    virtual void play(const SoundEntry& entry, const SoundStart& start) = 0;
    // Silence at once: nothing handed over so far is heard any more.
    virtual void stopNow() = 0;
    // How long after its time on the clock a sample is heard at most (buffers, a late start).
    virtual Nanos latency() const = 0;
};

// First in, first out; at most `capacity` entries wait besides the one sounding, and an
// entry can be appended while that many wait only once the next one starts (fullUntil).
//
// The queue alone decides when each entry sounds, on its clock: an entry appended to an idle
// queue starts at once and opens a run, any other starts when the one before it ends. It
// never waits itself: it tells when there will be room, when its music is nearly done and
// when all is heard, and its caller (the console, through its steps) waits for that on the
// clock, so virtual and real time pace it alike, with or without an output. Used from the
// game thread only.
class SoundQueue {
public:
    static constexpr std::size_t capacity = 32;
    // The longest entry a tone makes (toneEntry's bound): about 21 days.
    static constexpr std::uint32_t maxEntryTicks = 1u << 30;
    // A queue silent for longer than this is saved as silent for exactly this long: nothing
    // it does depends on how much longer, and its state stays the same while the game waits.
    static constexpr Nanos quietAfter = 24LL * 3600 * 1'000'000'000;

    explicit SoundQueue(Clock& clock, SoundOutput* output = nullptr);

    // Entries appended from now on are handed to `output` (null: none).
    void setOutput(SoundOutput* output) { output_ = output; }
    // While `capacity` entries wait: when the next one starts, and an append is taken
    // again. Nothing while there is room now.
    std::optional<Nanos> fullUntil();
    // Appends at the tail at once; false, and nothing appended, while `capacity` wait.
    bool appendNow(const SoundEntry& entry);
    // When the last entry has at most `ticks` note ticks left, and when it has been heard in
    // full (its end, plus the output's latency). Neither waits.
    Nanos nearlyDoneAt(std::int64_t ticks) const;
    Nanos drainedAt() const;

    // Drops everything and silences the output at once.
    void stopNow();
    // Entries waiting besides the one sounding.
    std::size_t waitingCount();

    // What is queued and when it sounds, counted from the clock's now, as a saved state:
    // loaded on another clock it goes on from that clock's now. The output keeps nothing.
    // Load takes only what a queue can hold (the entries waiting one after another, none
    // longer than maxEntryTicks) and changes nothing unless all of it is sound.
    void save(StateWriter& out) const;
    void load(StateReader& in);

private:
    void forgetStarted(Nanos now);

    Clock& clock_;
    SoundOutput* output_;
    // Starts of the entries appended and not yet begun, plus the one that began last.
    std::deque<Nanos> starts_;
    // The run the last entry belongs to: its start and the note ticks scheduled in it.
    Nanos runStart_ = 0;
    std::int64_t runTicks_ = 0;
    Nanos lastEnd_ = 0;
};

}  // namespace console
