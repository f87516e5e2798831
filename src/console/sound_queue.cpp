#include "console/sound_queue.h"

#include <algorithm>

namespace console {

SoundQueue::SoundQueue(Clock& clock) : clock_(clock) {}

void SoundQueue::attachOutput(SoundOutput* output) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        const Nanos now = clock_.now();
        advanceLocked(now);
        // A note that the clock has started but not finished is played by the output in full.
        if (output_ == nullptr && output != nullptr && current_.end > now) {
            waiting_.push_front(current_);
            current_ = {};
        }
        output_ = output;
        outputSounding_ = false;
        wake = output_ != nullptr && !waiting_.empty();
    }
    if (wake) output->resume();
}

void SoundQueue::advanceLocked(Nanos now) {
    if (output_ != nullptr) return;  // the output takes entries itself
    while (!waiting_.empty() && waiting_.front().start <= now) {
        current_ = waiting_.front();
        waiting_.pop_front();
    }
}

void SoundQueue::scheduleLocked(const SoundEntry& entry, Nanos now) {
    if (output_ == nullptr && now >= lastEnd_) {
        // Idle queue: the entry starts at once and opens a new run.
        runOrigin_ = now;
        runTicks_ = 0;
    }
    const Nanos start = runOrigin_ + noteTicksToNanos(runTicks_);
    runTicks_ += entry.totalTicks();
    lastEnd_ = runOrigin_ + noteTicksToNanos(runTicks_);
    waiting_.push_back({entry, start, lastEnd_});
}

template <typename Done>
bool SoundQueue::waitForOutputLocked(std::unique_lock<std::mutex>& lock, Done done) {
    changed_.wait(lock, [&] { return interrupted_ || output_ == nullptr || done(); });
    return !interrupted_;
}

bool SoundQueue::append(const SoundEntry& entry) {
    std::unique_lock lock(mutex_);

    for (;;) {
        if (interrupted_) return false;
        if (output_ != nullptr) {
            if (!waitForOutputLocked(lock, [&] { return waiting_.size() < capacity; })) return false;
            if (output_ == nullptr) continue;  // lost while waiting: pace by the clock
            const bool wasIdle = !outputSounding_ && waiting_.empty();
            waiting_.push_back({entry, 0, 0});
            SoundOutput* output = output_;
            lock.unlock();
            if (observer_ != nullptr) observer_(observerContext_, entry, clock_.now());
            if (wasIdle) output->resume();
            return true;
        }
        advanceLocked(clock_.now());
        if (waiting_.size() < capacity) break;
        const Nanos nextStart = waiting_.front().start;
        lock.unlock();
        if (!clock_.waitUntil(nextStart)) return false;
        lock.lock();
    }
    scheduleLocked(entry, clock_.now());
    lock.unlock();
    if (observer_ != nullptr) observer_(observerContext_, entry, clock_.now());
    return true;
}

bool SoundQueue::waitUntilNearlyDone(std::int64_t ticks) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (interrupted_) return false;
        if (output_ != nullptr) {
            // The output knows no finer position than "taken"; an empty queue is near enough.
            if (!waitForOutputLocked(lock, [&] { return waiting_.empty(); })) return false;
            if (output_ != nullptr) return true;
            continue;
        }
        const Nanos target = std::max<Nanos>(0, lastEnd_ - noteTicksToNanos(ticks));
        lock.unlock();
        if (clock_.now() >= target) return true;
        if (!clock_.waitUntil(target)) return false;
        lock.lock();
    }
}

bool SoundQueue::drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (interrupted_) return false;
        if (output_ != nullptr) {
            if (!waitForOutputLocked(lock, [&] { return waiting_.empty() && !outputSounding_; })) {
                return false;
            }
            if (output_ == nullptr) continue;
            SoundOutput* output = output_;
            lock.unlock();
            output->waitUntilHeard();
            return true;
        }
        const Nanos now = clock_.now();
        advanceLocked(now);
        if (now >= lastEnd_) return true;
        const Nanos end = lastEnd_;
        lock.unlock();
        if (!clock_.waitUntil(end)) return false;
        lock.lock();
    }
}

void SoundQueue::stopNow() {
    SoundOutput* output = nullptr;
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();
        current_ = {};
        output = output_;
        lastEnd_ = clock_.now();
        runOrigin_ = lastEnd_;
        runTicks_ = 0;
    }
    if (output != nullptr) output->stopNow();
    changed_.notify_all();
}

std::size_t SoundQueue::waitingCount() {
    std::lock_guard lock(mutex_);
    advanceLocked(clock_.now());
    return waiting_.size();
}

void SoundQueue::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool SoundQueue::takeNext(SoundEntry& out) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return false;
        out = waiting_.front().entry;
        waiting_.pop_front();
        outputSounding_ = true;
    }
    changed_.notify_all();
    return true;
}

void SoundQueue::playerIdle() {
    {
        std::lock_guard lock(mutex_);
        outputSounding_ = false;
    }
    changed_.notify_all();
}

void SoundQueue::outputLost() {
    {
        std::lock_guard lock(mutex_);
        if (output_ == nullptr) return;
        output_ = nullptr;
        outputSounding_ = false;
        // What still waits is timed by the clock from now, back to back.
        const Nanos now = clock_.now();
        runOrigin_ = now;
        runTicks_ = 0;
        lastEnd_ = now;
        std::deque<Scheduled> rest;
        rest.swap(waiting_);
        for (const Scheduled& s : rest) scheduleLocked(s.entry, now);
    }
    changed_.notify_all();
}

}  // namespace console
