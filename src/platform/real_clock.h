#pragma once

#include <functional>

#include "console/clock.h"

namespace platform {

class SignalWatcher;

// Real time, waited on without spinning; a wait ends early (false) once a signal asks the
// program to stop, and other signals are handed to `onWake` while waiting.
class RealClock final : public console::Clock {
public:
    explicit RealClock(SignalWatcher* signals = nullptr) : signals_(signals) {}
    console::Nanos now() const override;
    bool waitUntil(console::Nanos t) override;
    // Runs on the waiting thread whenever a signal arrives during a wait (resize, suspend).
    void setWakeHandler(std::function<void()> handler) { onWake_ = std::move(handler); }

private:
    SignalWatcher* signals_;
    std::function<void()> onWake_;
};

}  // namespace platform
