// Lines per second through the console model, with a host that draws nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "console/console.h"
#include "session/session.h"

namespace {

class NullFrontEnd final : public console::FrontEnd {
public:
    void show(const console::Screen&) override {}
    std::optional<console::Key> takeKey() override { return console::Key{console::KeyCode::EndOfInput}; }
    console::WaitOn waitOn() const override { return {}; }
};

void printLines(benchmark::State& state) {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    NullFrontEnd host;
    console::Console console{host, clock, sound};
    for (auto _ : state) {
        // A typical game line; every one of them scrolls once the screen is full.
        console.printLine("THE GAS MAKES THE SHUTTLE GO FAST WHILE IT SLIDES ON THE MILK AND YOU LAND");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("lines");
}
BENCHMARK(printLines);

// Counts the cell states the title puts on screen, the least any front end must draw: the
// session runs the title up to the first prompt.
void titleCellChanges(benchmark::State& state) {
    std::int64_t changes = 0;
    for (auto _ : state) {
        std::array<console::Cell, console::screenRows * console::screenColumns> seen{};
        changes = 0;
        session::Session game({.skipTitle = true});
        game.setShowWatcher([&](const console::Screen& screen, bool) {
            for (int row = 1; row <= console::screenRows; ++row) {
                for (int column = 1; column <= console::screenColumns; ++column) {
                    console::Cell& cell =
                        seen[static_cast<std::size_t>((row - 1) * console::screenColumns + column - 1)];
                    if (screen.at(row, column) == cell) continue;
                    cell = screen.at(row, column);
                    ++changes;
                }
            }
        });
        game.reset({}, session::Detail::LinesOnly);
    }
    state.counters["cells_changed"] = static_cast<double>(changes);
}
BENCHMARK(titleCellChanges);

}  // namespace
