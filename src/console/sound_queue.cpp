#include "console/sound_queue.h"

namespace console {

SoundQueue::SoundQueue(Clock& clock, SoundOutput* output) : clock_(clock), output_(output) {}

void SoundQueue::forgetStarted(Nanos now) {
    while (!starts_.empty() && starts_.front() <= now) starts_.pop_front();
}

std::optional<Nanos> SoundQueue::fullUntil() {
    forgetStarted(clock_.now());
    if (starts_.size() < capacity) return std::nullopt;
    return starts_.front();
}

bool SoundQueue::appendNow(const SoundEntry& entry) {
    const Nanos now = clock_.now();
    forgetStarted(now);
    if (starts_.size() >= capacity) return false;
    if (now >= lastEnd_) {
        // Idle: the entry starts at once and opens a new run.
        runStart_ = now;
        runTicks_ = 0;
    }
    const SoundStart start{runStart_, runTicks_};
    runTicks_ += entry.totalTicks();
    lastEnd_ = runStart_ + noteTicksToNanos(runTicks_);
    if (start.at() > now) starts_.push_back(start.at());
    if (output_ != nullptr) output_->play(entry, start);
    return true;
}

Nanos SoundQueue::nearlyDoneAt(std::int64_t ticks) const { return lastEnd_ - noteTicksToNanos(ticks); }

Nanos SoundQueue::drainedAt() const { return lastEnd_ + (output_ != nullptr ? output_->latency() : 0); }

void SoundQueue::stopNow() {
    starts_.clear();
    lastEnd_ = clock_.now();
    runStart_ = lastEnd_;
    runTicks_ = 0;
    if (output_ != nullptr) output_->stopNow();
}

std::size_t SoundQueue::waitingCount() {
    forgetStarted(clock_.now());
    return starts_.size();
}

void SoundQueue::save(StateWriter& out) const {
    const Nanos now = clock_.now();
    if (lastEnd_ < now - quietAfter) {
        out.u32(0);
        out.i64(-quietAfter);
        out.i64(0);
        out.i64(-quietAfter);
        return;
    }
    // Only the entries still to start: the queue forgets the others before it next looks.
    std::uint32_t waiting = 0;
    for (Nanos start : starts_) waiting += start > now ? 1 : 0;
    out.u32(waiting);
    for (Nanos start : starts_) {
        if (start > now) out.i64(start - now);
    }
    // The run from its last whole span of ticks: every time in it stays the same to the
    // nanosecond, and its numbers stay small however long it has played.
    const std::int64_t spans = runTicks_ / timerHz;
    out.i64(runStart_ + spans * noteTickSpanNanos - now);
    out.i64(runTicks_ - spans * timerHz);
    out.i64(lastEnd_ - now);
}

void SoundQueue::load(StateReader& in) {
    const std::uint32_t count = in.u32();
    if (count > capacity) throw StateError("more sounds are queued than the queue holds");
    // Each entry starts after the one before and lasts no longer than the longest: the one
    // sounding now ends when the first waiting one starts.
    constexpr Nanos longest = noteTicksToNanos(maxEntryTicks);
    std::deque<Nanos> starts;
    Nanos before = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Nanos start = in.i64();
        if (start <= before || start - before > longest) throw StateError("a queued sound starts out of turn");
        starts.push_back(start);
        before = start;
    }
    const Nanos runStart = in.i64();
    const std::int64_t runTicks = in.i64();
    const Nanos lastEnd = in.i64();
    if (runTicks < 0 || runTicks >= timerHz) throw StateError("a sound run's length is out of range");
    if (lastEnd < -quietAfter || lastEnd - before > longest || (count > 0 && lastEnd <= before)) {
        throw StateError("the sound ends out of range");
    }
    if (runStart != lastEnd - noteTicksToNanos(runTicks)) throw StateError("a sound run does not add up");
    const Nanos now = clock_.now();
    for (Nanos& start : starts) start += now;
    starts_ = std::move(starts);
    runStart_ = now + runStart;
    runTicks_ = runTicks;
    lastEnd_ = now + lastEnd;
}

}  // namespace console
