#include "system/waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "system/signals.h"

namespace sys {

console::Nanos Waiter::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Waiter::stopStatus() const { return signals_ != nullptr ? signals_->stopStatus() : 0; }

int Waiter::interruptStatus() const {
    const int status = stopStatus();
    return status != 0 ? status : console::interruptedStatus;
}

Waiter::Woke Waiter::wait(console::Nanos deadline, const console::WaitOn& keys) {
    if (keys.within) {
        const console::Nanos start = now();
        deadline = std::min(deadline, *keys.within >= forever - start ? forever : start + *keys.within);
    }
    return wait(deadline, keys.fd, keys.events);
}

Waiter::Woke Waiter::wait(console::Nanos deadline, int inputFd, bool keyEvents) {
    if (service_ != nullptr) service_->waiting();
    const int wakeFd = signals_ != nullptr ? signals_->wakeFd() : -1;
    for (;;) {
        if (stopStatus() != 0) return Woke::Stop;
        const console::Nanos start = now();
        if (deadline != forever && start >= deadline) return Woke::Deadline;

        if (service_ != nullptr && inputFd < 0) {
            const console::Nanos blockUntil =
                wakeFd >= 0 && !service_->seesSignals() ? std::min(deadline, start + signalLook) : deadline;
            const WaitService::Blocked blocked = service_->block(blockUntil, keyEvents);
            if (blocked != WaitService::Blocked::NotMine) {
                // A signal that came meanwhile is served now: the service's own wait did not see it.
                pollfd wake{wakeFd, POLLIN, 0};
                if (wakeFd >= 0 && ::poll(&wake, 1, 0) > 0) {
                    signals_->clearWake();
                    if (stopStatus() != 0) return Woke::Stop;
                    service_->serve(signals_);
                }
                if (blocked == WaitService::Blocked::Input) return Woke::Input;
                continue;
            }
        }
        timespec timeout{};
        if (deadline != forever) {
            const console::Nanos left = deadline - start;
            timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        }
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (wakeFd >= 0) fds[count++] = {wakeFd, POLLIN, 0};
        const nfds_t input = count;
        if (inputFd >= 0) fds[count++] = {inputFd, POLLIN, 0};
        const nfds_t output = count;
        const int outputFd = service_ != nullptr ? service_->heldOutputFd() : -1;
        if (outputFd >= 0) fds[count++] = {outputFd, POLLOUT, 0};
        if (count == 0) {
            // Nothing to watch: a plain sleep, which no signal can shorten.
            if (deadline == forever) timeout = {1, 0};
            ::nanosleep(&timeout, nullptr);
            continue;
        }
        const int ready = ::ppoll(fds.data(), count, deadline != forever ? &timeout : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // The descriptors are unusable: let the reader find out, or just sleep the time.
            if (inputFd >= 0) return Woke::Input;
            ::nanosleep(&timeout, nullptr);
            continue;
        }
        if (wakeFd >= 0 && (fds[0].revents & POLLIN) != 0) {
            signals_->clearWake();
            if (stopStatus() != 0) return Woke::Stop;
            if (service_ != nullptr) service_->serve(signals_);
        }
        if (outputFd >= 0 && fds[output].revents != 0) service_->writable();
        if (inputFd >= 0 && fds[input].revents != 0) return Woke::Input;
    }
}

}  // namespace sys
