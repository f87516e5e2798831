#pragma once

#include <cstdint>
#include <limits>

#include "console/clock.h"
#include "console/front_end.h"

namespace sys {

class SignalWatcher;

// What a front end must keep doing while the game waits, whatever it waits for: follow a
// suspend or a resize, pump a window's events, draw a blink edge.
class WaitService {
public:
    virtual ~WaitService() = default;
    // Runs on the waiting thread when a signal other than a stop arrives during a wait. Takes
    // what it serves from `signals` (null when the program watches no signals).
    virtual void serve(SignalWatcher* signals) = 0;
    // Runs on the waiting thread as each wait begins: what a front end holds back (output
    // gathered for one write) must go out before the program sits still.
    virtual void waiting() {}
    // While output waits for its descriptor to take more: that descriptor, which the wait
    // polls for POLLOUT, calling writable when it does. -1: none waits.
    virtual int heldOutputFd() const { return -1; }
    virtual void writable() {}

    // A front end whose events come through a queue of its own (a window's) rather than a
    // descriptor does the blocking itself: until `until` (forever: no limit) or its next
    // event, handling what comes. Input: `keys` are waited for and it has one; Slept: the
    // wait goes on. NotMine, the default: the Waiter blocks on its descriptors. A stop must
    // wake it (through the signal watcher's onStop); a signal wakes it only if it
    // seesSignals, else the Waiter looks at its signals between blocks of at most signalLook.
    enum class Blocked { NotMine, Slept, Input };
    virtual Blocked block(console::Nanos until, bool keys) {
        (void)until;
        (void)keys;
        return Blocked::NotMine;
    }
    // Its block also wakes for the signal watcher's descriptor.
    virtual bool seesSignals() const { return false; }
};

// The one place where the program waits: for a time, for input on a descriptor, or both.
// Every wait (a key, the real clock's pauses and music, the sound queue through its clock)
// goes through it, so a stop, a suspend and a resize are served the same way in all of them.
class Waiter {
public:
    static constexpr console::Nanos forever = std::numeric_limits<console::Nanos>::max();
    // How long a service that blocks itself may keep a signal waiting.
    static constexpr console::Nanos signalLook = 40'000'000;

    // `signals` may be null: nothing but the deadline and the input end a wait.
    explicit Waiter(SignalWatcher* signals) : signals_(signals) {}

    // The front end served during waits from now on (null: none).
    void setService(WaitService* service) { service_ = service; }

    enum class Woke { Deadline, Input, Stop };
    // Returns once the monotonic time (as console::Nanos of the steady clock) reaches
    // `deadline`, once `inputFd` (if >= 0) is readable or has hung up, or the service that
    // blocks itself has what its caller waits for, or at once when the program has been
    // asked to stop (Stop wins over the others).
    Woke wait(console::Nanos deadline, int inputFd = -1) { return wait(deadline, inputFd, false); }
    // The same for a front end's next key: its descriptor, or its events (the service's
    // Input), or the rest of a key it holds (`within`); its `at` is the caller's to fold
    // into `deadline`, which is on the game's clock.
    Woke wait(console::Nanos deadline, const console::WaitOn& keys);

    // The steady clock the deadlines are in.
    static console::Nanos now();
    // 128 + the signal that asked the program to stop, or 0.
    int stopStatus() const;
    // The status for a wait cut short: the stop's, or 130 as for Ctrl-C.
    int interruptStatus() const;
    SignalWatcher* signals() const { return signals_; }

private:
    Woke wait(console::Nanos deadline, int inputFd, bool keyEvents);

    SignalWatcher* signals_;
    WaitService* service_ = nullptr;
};

}  // namespace sys
