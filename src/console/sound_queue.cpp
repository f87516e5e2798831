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

WaitResult SoundQueue::append(const SoundEntry& entry) {
    while (const std::optional<Nanos> until = fullUntil()) {
        if (const WaitResult waited = clock_.waitUntil(*until); !waited) return waited;
    }
    appendNow(entry);
    return {};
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

WaitResult SoundQueue::waitUntilNearlyDone(std::int64_t ticks) {
    const Nanos target = nearlyDoneAt(ticks);
    if (clock_.now() >= target) return {};
    return clock_.waitUntil(target);
}

WaitResult SoundQueue::drain() {
    const Nanos target = drainedAt();
    if (clock_.now() >= target) return {};
    return clock_.waitUntil(target);
}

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
    out.u32(static_cast<std::uint32_t>(starts_.size()));
    for (Nanos start : starts_) out.i64(start - now);
    out.i64(runStart_ - now);
    out.i64(runTicks_);
    out.i64(lastEnd_ - now);
}

void SoundQueue::load(StateReader& in) {
    const Nanos now = clock_.now();
    const std::uint32_t count = in.u32();
    if (count > capacity + 1) throw StateError("more sounds are queued than the queue holds");
    std::deque<Nanos> starts;
    for (std::uint32_t i = 0; i < count; ++i) starts.push_back(now + in.i64());
    const Nanos runStart = now + in.i64();
    const std::int64_t runTicks = in.i64();
    const Nanos lastEnd = now + in.i64();
    if (runTicks < 0) throw StateError("a sound run has a negative length");
    starts_ = std::move(starts);
    runStart_ = runStart;
    runTicks_ = runTicks;
    lastEnd_ = lastEnd;
}

}  // namespace console
