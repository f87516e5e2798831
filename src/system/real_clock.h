#pragma once

#include "console/clock.h"

namespace sys {

class Waiter;

// Real time, waited on without spinning through the program's one Waiter: a wait ends
// early (false) once the program is asked to stop, and serves suspends and resizes meanwhile.
class RealClock final : public console::Clock {
public:
    // Without a waiter, waits are plain sleeps.
    explicit RealClock(Waiter* waiter = nullptr) : waiter_(waiter) {}
    console::Nanos now() const override;
    console::WaitResult waitUntil(console::Nanos t) override;

private:
    Waiter* waiter_;
};

}  // namespace sys
