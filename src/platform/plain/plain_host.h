#pragma once

#include <cstdio>
#include <memory>

#include "console/host.h"

namespace platform {
class SignalWatcher;
}

namespace platform::plain {

// The game as plain lines of text, for pipes, scripts, bots and screen readers: no
// terminal control at all. Game text streams line by line as it leaves the screen's rows;
// drawing by cursor address (the title, the victory) is written as whole frames.
class PlainHost final : public console::Host {
public:
    // Reads keys from `inputFd`, writes to `outputFd`. `signals` (may be null) lets a wait
    // for input end when the program is asked to stop.
    PlainHost(int inputFd, int outputFd, SignalWatcher* signals);
    ~PlainHost() override;

    void show(const console::Screen& screen) override;
    console::Key waitKey() override;
    void lineEnding(const console::Screen& screen, int row) override;
    void clearing(const console::Screen& screen) override;
    void cursorPlaced() override;
    void finish(const console::Screen& screen) override;
    int interruptStatus() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::plain
