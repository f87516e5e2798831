#include "console/sound_queue.h"

namespace console {

SoundQueue::SoundQueue(Clock& clock, SoundOutput* output) : clock_(clock), output_(output) {}

void SoundQueue::forgetStarted(Nanos now) {
    while (!starts_.empty() && starts_.front() <= now) starts_.pop_front();
}

bool SoundQueue::append(const SoundEntry& entry) {
    for (;;) {
        forgetStarted(clock_.now());
        if (starts_.size() < capacity) break;
        if (!clock_.waitUntil(starts_.front())) return false;
    }
    const Nanos now = clock_.now();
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

bool SoundQueue::waitUntilNearlyDone(std::int64_t ticks) {
    const Nanos target = lastEnd_ - noteTicksToNanos(ticks);
    return clock_.now() >= target || clock_.waitUntil(target);
}

bool SoundQueue::drain() {
    const Nanos target = lastEnd_ + (output_ != nullptr ? output_->latency() : 0);
    return clock_.now() >= target || clock_.waitUntil(target);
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

}  // namespace console
