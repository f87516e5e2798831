#include "system/real_clock.h"

#include <time.h>

#include "system/waiter.h"

namespace sys {

console::Nanos RealClock::now() const { return Waiter::now(); }

console::WaitResult RealClock::waitUntil(console::Nanos t) {
    if (waiter_ != nullptr) {
        if (waiter_->wait(t) == Waiter::Woke::Stop) return console::WaitResult::stopped(waiter_->interruptStatus());
        return {};
    }
    for (console::Nanos left = t - now(); left > 0; left = t - now()) {
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        ::nanosleep(&timeout, nullptr);
    }
    return {};
}

}  // namespace sys
