// The floor the other figures are divided by: a fixed piece of plain standard-library work of
// the kind the game does (short strings copied, searched and compared), so that a figure read
// as "so many floors" means much the same on a slow machine and a fast one.
#include <array>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

namespace {

constexpr std::array<std::string_view, 16> lines = {"YOU ARE IN YOUR ROOM.",
                                                    "THERE IS A GLASS HERE.",
                                                    "YOU ARE CARRYING:",
                                                    "TAKE LAMP",
                                                    "DROP EVERYTHING",
                                                    "THE DOOR IS LOCKED.",
                                                    "NORTH",
                                                    "GO WEST",
                                                    "EXAMINE THE THING",
                                                    "A LONG HALL RUNS EAST AND WEST.",
                                                    "INVENTORY",
                                                    "LOOK",
                                                    "YOU CAN'T GO THAT WAY.",
                                                    "WHAT NOW?",
                                                    "THE STAIRS GO DOWN.",
                                                    "NOTHING HAPPENS."};

void floorWork(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::string_view line : lines) {
            std::string copy(line);
            found += copy.find(' ') + (copy.compare(lines[found % lines.size()]) < 0);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(floorWork);

}  // namespace
