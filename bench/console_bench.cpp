// Lines per second through the console model, with a host that draws nothing.
#include <benchmark/benchmark.h>

#include "console/console.h"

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

}  // namespace
