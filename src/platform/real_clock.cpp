#include "platform/real_clock.h"

#include <poll.h>
#include <time.h>

#include <chrono>

#include "platform/signals.h"

namespace platform {

console::Nanos RealClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool RealClock::waitUntil(console::Nanos t) {
    for (;;) {
        if (signals_ != nullptr && signals_->stopStatus() != 0) return false;
        const console::Nanos left = t - now();
        if (left <= 0) return true;
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                               static_cast<long>(left % 1'000'000'000)};
        if (signals_ == nullptr) {
            ::nanosleep(&timeout, nullptr);
            continue;
        }
        pollfd wake{signals_->wakeFd(), POLLIN, 0};
        if (::ppoll(&wake, 1, &timeout, nullptr) > 0) {
            signals_->clearWake();
            if (signals_->stopStatus() != 0) return false;
            if (onWake_) onWake_();
        }
    }
}

}  // namespace platform
