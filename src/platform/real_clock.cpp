#include "platform/real_clock.h"

#include <time.h>

#include "platform/waiter.h"

namespace platform {

console::Nanos RealClock::now() const { return Waiter::now(); }

bool RealClock::waitUntil(console::Nanos t) {
    if (waiter_ != nullptr) return waiter_->wait(t) != Waiter::Woke::Stop;
    for (console::Nanos left = t - now(); left > 0; left = t - now()) {
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        ::nanosleep(&timeout, nullptr);
    }
    return true;
}

}  // namespace platform
