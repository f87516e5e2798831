// Commands per second through the game's one entry (title skipped), on the virtual clock
// with scripted keys.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "console/console.h"
#include "game/game.h"

namespace {

// A walk that moves, looks, takes, drops and says nothing the game knows, over and over.
constexpr std::array<std::string_view, 12> walk{
    "N", "E", "N", "TAKE SWORD", "DROP SWORD", "L", "S", "W", "INV", "XYZZY", "S", "LOOK",
};

class LoopingHost final : public console::FrontEnd {
public:
    explicit LoopingHost(std::int64_t commands) : left_(commands) {}
    void show(const console::Screen&) override {}
    console::Key waitKey() override {
        const std::string_view line = walk[line_];
        if (pos_ < line.size()) return {console::KeyCode::Character, static_cast<unsigned char>(line[pos_++])};
        pos_ = 0;
        line_ = (line_ + 1) % walk.size();
        if (--left_ < 0) return {console::KeyCode::EndOfInput};
        return {console::KeyCode::Enter};
    }

private:
    std::int64_t left_;
    std::size_t line_ = 0;
    std::size_t pos_ = 0;
};

void roomLoopCommands(benchmark::State& state) {
    const std::int64_t commands = state.range(0);
    for (auto _ : state) {
        console::VirtualClock clock;
        console::SoundQueue sound{clock};
        LoopingHost host{commands};
        console::Console console{host, clock, sound};
        benchmark::DoNotOptimize(game::runGame(console, {.skipTitle = true}));
    }
    state.SetItemsProcessed(state.iterations() * commands);
    state.SetLabel("commands");
}
BENCHMARK(roomLoopCommands)->Arg(100000);

}  // namespace
