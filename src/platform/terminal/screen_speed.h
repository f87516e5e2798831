#pragma once

#include <array>

#include "console/clock.h"
#include "console/screen.h"

namespace platform::terminal {

// The speed of a real screen: every state that a cell takes stays visible for at least one
// display frame before it is overwritten. Without it a modern terminal shows the falling
// letters and the slides only at their end.
class ScreenSpeed {
public:
    // One frame of a 60 Hz display.
    static constexpr console::Nanos frame = 1'000'000'000 / 60;

    // The earliest time at which `screen` may replace what is shown, given the time `now`.
    console::Nanos readyAt(const console::Screen& screen, console::Nanos now) const;
    // `screen` is on show from `now`: the cells that changed start their frame.
    void shown(const console::Screen& screen, console::Nanos now);
    // The terminal was repainted (a resize, say): its cells count as long shown.
    void repainted(const console::Screen& screen);

private:
    static constexpr std::size_t cells = console::screenRows * console::screenColumns;
    static constexpr console::Nanos longAgo = -frame;
    std::array<console::Cell, cells> onScreen_{};
    std::array<console::Nanos, cells> since_ = filled(longAgo);

    static std::array<console::Nanos, cells> filled(console::Nanos value) {
        std::array<console::Nanos, cells> a{};
        a.fill(value);
        return a;
    }
};

}  // namespace platform::terminal
