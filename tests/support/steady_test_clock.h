#pragma once

#include <chrono>
#include <thread>

#include "console/clock.h"

namespace testing_support {

// Real time, as the program has it: may be read from any thread.
class SteadyTestClock final : public console::Clock {
public:
    console::Nanos now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    console::WaitResult waitUntil(console::Nanos t) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
        return true;
    }
};

}  // namespace testing_support
