// The one waiting primitive: what ends a wait, and what is served while it lasts.

#include "system/waiter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "system/real_clock.h"
#include "system/signals.h"
#include "signal_mask_kept.h"

namespace {

using console::Nanos;
using console::nanosPerMilli;
using sys::Waiter;

using testing_support::SignalMaskKept;

// Counts what it serves: resizes taken from the watcher, and every call.
class CountingService final : public sys::WaitService {
public:
    void serve(sys::SignalWatcher* signals) override {
        ++calls;
        if (signals != nullptr && signals->takeResize()) ++resizes;
    }
    int calls = 0;
    int resizes = 0;
};

// Given a clock wait, when the terminal is resized during it, then the resize is served at
// once on the waiting thread and the wait still lasts until its time.
TEST(Waiter, AResizeDuringAClockWaitIsServedAndTheWaitGoesOn) {
    const SignalMaskKept mask;
    sys::SignalWatcher signals({.suspendAndResize = true});
    Waiter waiter(&signals);
    CountingService service;
    waiter.setService(&service);
    sys::RealClock clock(&waiter);
    std::thread resizer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(::getpid(), SIGWINCH);
    });
    const Nanos until = clock.now() + 200 * nanosPerMilli;
    EXPECT_TRUE(clock.waitUntil(until));
    resizer.join();
    EXPECT_GE(clock.now(), until);
    EXPECT_EQ(service.resizes, 1);
}

// Given a wait for ever, when the program is asked to stop, then the wait ends at once.
TEST(Waiter, AStopEndsAnyWait) {
    const SignalMaskKept mask;
    sys::SignalWatcher signals({.suspendAndResize = false});
    Waiter waiter(&signals);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        signals.requestStop(143);
    });
    EXPECT_EQ(waiter.wait(Waiter::forever), Waiter::Woke::Stop);
    stopper.join();
    EXPECT_EQ(waiter.interruptStatus(), 143);
    sys::RealClock clock(&waiter);
    EXPECT_FALSE(clock.waitUntil(clock.now() + 1'000 * nanosPerMilli));
}

// Given input on the descriptor, then a wait for it ends before its deadline.
TEST(Waiter, InputEndsAWaitForIt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Waiter waiter(nullptr);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    const Nanos start = Waiter::now();
    EXPECT_EQ(waiter.wait(start + 5'000 * nanosPerMilli, fds[0]), Waiter::Woke::Input);
    EXPECT_LT(Waiter::now() - start, 1'000 * nanosPerMilli);
    ::close(fds[0]);
    ::close(fds[1]);
}

// Blocks in an event queue of its own, as a window does: until its time, a wake, or (when its
// caller waits for one) a key.
class QueueService final : public sys::WaitService {
public:
    void serve(sys::SignalWatcher* signals) override {
        if (signals != nullptr && signals->takeResize()) ++resizes;
    }
    Blocked block(Nanos until, bool wantKey) override {
        std::unique_lock lock(mutex_);
        ++blocks;
        const auto ready = [this, wantKey] { return woken_ || (wantKey && keys_ > 0); };
        if (until == Waiter::forever) {
            changed_.wait(lock, ready);
        } else {
            changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until)), ready);
        }
        woken_ = false;
        return wantKey && keys_ > 0 ? Blocked::Input : Blocked::Slept;
    }
    void press() {
        std::lock_guard lock(mutex_);
        ++keys_;
        changed_.notify_all();
    }
    void wake() {
        std::lock_guard lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    int blocks = 0;
    int resizes = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    int keys_ = 0;
};

// Given a front end that blocks in its own queue, when the game waits on the clock and a key
// comes meanwhile, then the wait is the front end's and still lasts until its time.
TEST(Waiter, AServiceWithAQueueOfItsOwnDoesTheBlocking) {
    Waiter waiter(nullptr);
    QueueService service;
    waiter.setService(&service);
    sys::RealClock clock(&waiter);
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        service.press();
    });
    const Nanos until = clock.now() + 50 * nanosPerMilli;
    EXPECT_TRUE(clock.waitUntil(until));
    typist.join();
    EXPECT_GE(clock.now(), until);
    EXPECT_GE(service.blocks, 1);
}

// Given a front end's own queue, when its caller waits for a key and one comes, then the wait
// ends with Input; when the program is asked to stop (which wakes the queue), with Stop.
TEST(Waiter, AServiceQueueEndsAWaitWithItsInputOrAStop) {
    const SignalMaskKept mask;
    sys::SignalWatcher signals({.suspendAndResize = true});
    Waiter waiter(&signals);
    QueueService service;
    waiter.setService(&service);
    signals.onStop([&service] { service.wake(); });

    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        service.press();
    });
    EXPECT_EQ(waiter.wait(Waiter::forever, console::WaitOn::onEvents()), Waiter::Woke::Input);
    typist.join();

    // A resize that came while the queue slept is served once it wakes.
    ::kill(::getpid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(waiter.wait(Waiter::now() + 20 * nanosPerMilli), Waiter::Woke::Deadline);
    EXPECT_EQ(service.resizes, 1);

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        signals.requestStop(129);
    });
    EXPECT_EQ(waiter.wait(Waiter::forever), Waiter::Woke::Stop);
    stopper.join();
    EXPECT_EQ(waiter.interruptStatus(), 129);
}

}  // namespace
