#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/sound_queue.h"

namespace testing_support {

// A sound output that only records what the queue hands it: each entry, the start the queue
// gave it, and the clock's time when it was handed over (the time of the append).
class RecordingOutput final : public console::SoundOutput {
public:
    struct Played {
        console::SoundEntry entry;
        console::SoundStart start;
        console::Nanos at;
    };

    explicit RecordingOutput(const console::Clock& clock, std::function<void(const Played&)> onPlay = {})
        : clock_(clock), onPlay_(std::move(onPlay)) {}

    void play(const console::SoundEntry& entry, const console::SoundStart& start) override {
        played_.push_back({entry, start, clock_.now()});
        if (onPlay_) onPlay_(played_.back());
    }
    void stopNow() override { ++stops_; }
    console::Nanos latency() const override { return latency_; }

    const std::vector<Played>& played() const { return played_; }
    int stops() const { return stops_; }
    void setLatency(console::Nanos latency) { latency_ = latency; }

private:
    const console::Clock& clock_;
    std::function<void(const Played&)> onPlay_;
    std::vector<Played> played_;
    int stops_ = 0;
    console::Nanos latency_ = 0;
};

}  // namespace testing_support
