// Lines per second through the console model, with a host that draws nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "console/console.h"
#include "game/game.h"

namespace {

class NullHost final : public console::FrontEnd {
public:
    void show(const console::Screen&) override {}
    console::Key waitKey() override { return {console::KeyCode::EndOfInput}; }
};

void printLines(benchmark::State& state) {
    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    NullHost host;
    console::Console console{host, clock, sound};
    for (auto _ : state) {
        // A typical game line; every one of them scrolls once the screen is full.
        console.printLine("THE GAS MAKES THE SHUTTLE GO FAST WHILE IT SLIDES ON THE MILK AND YOU LAND");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("lines");
}
BENCHMARK(printLines);

// Counts the cell states the title puts on screen, the least any front end must draw; the
// first key wait ends the run.
class ChangeCounter final : public console::FrontEnd {
public:
    void show(const console::Screen& screen) override {
        for (int row = 1; row <= console::screenRows; ++row) {
            for (int column = 1; column <= console::screenColumns; ++column) {
                console::Cell& seen = seen_[static_cast<std::size_t>((row - 1) * console::screenColumns + column - 1)];
                if (screen.at(row, column) == seen) continue;
                seen = screen.at(row, column);
                ++changes;
            }
        }
    }
    console::Key waitKey() override { return {console::KeyCode::EndOfInput}; }
    std::int64_t changes = 0;

private:
    std::array<console::Cell, console::screenRows * console::screenColumns> seen_{};
};

void titleCellChanges(benchmark::State& state) {
    std::int64_t changes = 0;
    for (auto _ : state) {
        console::VirtualClock clock;
        console::SoundQueue sound{clock};
        ChangeCounter counter;
        console::Console console{counter, clock, sound};
        game::runGame(console);
        changes = counter.changes;
    }
    state.counters["cells_changed"] = static_cast<double>(changes);
}
BENCHMARK(titleCellChanges);

}  // namespace
