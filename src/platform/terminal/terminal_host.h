#pragma once

#include <memory>

#include "console/clock.h"
#include "console/host.h"

namespace platform {
class SignalWatcher;
class RealClock;
}  // namespace platform

namespace platform::terminal {

// The 80x25 screen drawn in the player's own terminal with ncursesw.
class TerminalHost final : public console::Host {
public:
    struct Options {
        // Every state a cell takes stays on screen for at least one display frame, as on a
        // real screen; off in virtual time.
        bool consoleSpeed = true;
    };
    // Null if the terminal cannot be used (no terminal description, say).
    static std::unique_ptr<TerminalHost> open(SignalWatcher& signals, console::Clock& clock,
                                              Options options);
    ~TerminalHost() override;  // restores the terminal if finish was never reached

    void show(const console::Screen& screen) override;
    console::Key waitKey() override;
    void finish(const console::Screen& screen) override;
    int interruptStatus() const override;
    // Handles a pending resize or suspension; the real clock calls it while waiting.
    void serviceSignals();

private:
    struct Impl;
    explicit TerminalHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::terminal
