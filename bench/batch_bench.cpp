// Batched stepping from C++: games stepped a second by a Batch on 1, 2 and 4 threads, each
// game walking the house (moves, looks, takes, drops and a line the game ignores); and the
// masks and compact observations of a whole batch, made on its threads after each step.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>
#include <vector>

#include "session/batch.h"

namespace {

constexpr std::array<std::string_view, 12> walk{
    "N", "E", "N", "TAKE SWORD", "DROP SWORD", "L", "S", "W", "INV", "XYZZY", "S", "LOOK",
};

// A step of every game; with range(2) set, then every game's valid-action mask and compact
// observation too: what a masked learner asks of the batch each step.
void batchSteps(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto games = static_cast<std::size_t>(state.range(1));
    const bool facts = state.range(2) != 0;
    session::Batch batch(games, {.skipTitle = true}, threads, 0);
    std::vector<std::string_view> lines(games);
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < games; ++i) lines[i] = walk[(turn + i) % walk.size()];
        batch.step(lines);
        if (facts) {
            batch.computeFacts();
            benchmark::DoNotOptimize(batch.mask(0));
        }
        ++turn;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * games));
    state.SetLabel(std::to_string(threads) + " threads, " + std::to_string(games) + " games" +
                   (facts ? ", with masks and observations" : ""));
}
BENCHMARK(batchSteps)
    ->Args({1, 256, 0})
    ->Args({2, 512, 0})
    ->Args({4, 256, 0})
    ->Args({4, 1024, 0})
    ->Args({4, 4096, 0})
    ->Args({1, 64, 1})
    ->Args({2, 128, 1})
    ->Args({4, 256, 1})
    ->UseRealTime();

}  // namespace
