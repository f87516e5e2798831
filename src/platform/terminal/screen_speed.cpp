#include "platform/terminal/screen_speed.h"

#include <algorithm>

namespace platform::terminal {

namespace {

template <typename Visit>
void forEachCell(const console::Screen& screen, Visit visit) {
    std::size_t i = 0;
    for (int row = 1; row <= console::screenRows; ++row) {
        for (const console::Cell& cell : screen.row(row)) visit(i++, cell);
    }
}

}  // namespace

console::Nanos ScreenSpeed::readyAt(const console::Screen& screen, console::Nanos now) const {
    console::Nanos ready = now;
    forEachCell(screen, [&](std::size_t i, const console::Cell& cell) {
        if (!(cell == onScreen_[i])) ready = std::max(ready, since_[i] + frame);
    });
    return ready;
}

void ScreenSpeed::shown(const console::Screen& screen, console::Nanos now) {
    forEachCell(screen, [&](std::size_t i, const console::Cell& cell) {
        if (cell == onScreen_[i]) return;
        onScreen_[i] = cell;
        since_[i] = now;
    });
}

void ScreenSpeed::repainted(const console::Screen& screen) {
    forEachCell(screen, [&](std::size_t i, const console::Cell& cell) {
        onScreen_[i] = cell;
        since_[i] = longAgo;
    });
}

}  // namespace platform::terminal
