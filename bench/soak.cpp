// A million commands through the whole game, title included, on the virtual clock: the
// peak resident memory after the first thousand commands and after the last must be the
// same to within 64 KB, and the last hundred thousand must go as fast as the first.
// usage: soak [commands]   (default 1000000; exit status 1 if the memory grew)

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/transcript.h"
#include "session/session.h"

namespace {

// Every kind of line the upper floor takes, and some it does not. "D" and "DOWN" are left
// out: at the top of the stairs they start the ride, which ends the game.
constexpr std::array<std::string_view, 48> lines{
    "N",
    "S",
    "E",
    "W",
    "U",
    "NORTH",
    "SOUTH",
    "EAST",
    "WEST",
    "UP",
    "L",
    "LOOK",
    "INV",
    "INVENTORY",
    "TAKE SHUTTLE",
    "TAKE GLASS",
    "TAKE SWORD",
    "TAKE HOOK",
    "TAKE AIRBAG",
    "TAKE TOWEL",
    "TAKE SEATBELT",
    "GET SHUTTLE",
    "DROP SHUTTLE",
    "DROP GLASS",
    "DROP SWORD",
    "DROP HOOK",
    "DROP AIRBAG",
    "DROP TOWEL",
    "DROP SEATBELT",
    "DROP ALL",
    "TAKE",
    "DROP",
    "WEAR SEATBELT",
    "REMOVE SEATBELT",
    "PUT SWORD ON SHUTTLE",
    "GAS SHUTTLE",
    "EXAMINE SHUTTLE",
    "EXAMINE GLASS",
    "LOOK AT SWORD",
    "XYZZY",
    "",
    "   N",
    "L,OOK",
    "TAKE THE GOLD",
    "A LINE FAR LONGER THAN ANY THE GAME READS, TYPED ON AND ON UNTIL IT IS CUT OFF AT ITS END",
    "INV\b\b\bL",
    "GARBAGE\x1bLOOK",
    "N\x1b[DS",
};

// Counts the rows the game leaves, as plain text mode would write them.
struct RowCounter final : console::TranscriptReader {
    void rowLeft(std::string_view) override { ++rows; }
    std::int64_t rows = 0;
};

long statusKb(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
    }
    return -1;
}

struct Sample {
    std::int64_t commands;
    long peakKb;
    long residentKb;
    double seconds;
};

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t commands = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const std::int64_t step = commands >= 1'000'000 ? 100'000 : std::max<std::int64_t>(commands / 10, 1);
    std::vector<std::int64_t> checkpoints{std::min<std::int64_t>(1000, commands)};
    for (std::int64_t c = step; c <= commands; c += step) {
        if (c > checkpoints.back()) checkpoints.push_back(c);
    }
    if (checkpoints.back() != commands) checkpoints.push_back(commands);
    const std::vector<std::int64_t> expected = checkpoints;

    // The lines are typed as a keyboard's bytes, in an order of their own that repeats no
    // pattern the game could settle into; after each line a checkpoint may be taken.
    RowCounter counter;
    session::Session game;
    game.setWatcher(&counter);
    game.reset({}, session::Detail::LinesOnly);
    std::vector<Sample> samples;
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t random = 20261222;
    std::size_t next = 0;
    std::size_t line = 0;
    std::string keys;
    for (std::int64_t done = 0; done < commands && !game.done();) {
        keys.assign(lines[line]);
        keys += '\r';
        game.keys(keys, session::Detail::LinesOnly);
        random = random * 6364136223846793005u + 1442695040888963407u;
        line = static_cast<std::size_t>((random >> 33) % lines.size());
        ++done;
        if (next < checkpoints.size() && done == checkpoints[next]) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            samples.push_back({done, statusKb("VmHWM:"), statusKb("VmRSS:"), seconds});
            ++next;
        }
    }
    game.endInput(session::Detail::LinesOnly);
    const int status = game.exitStatus();

    if (status != 0 || samples.size() != expected.size()) {
        std::fprintf(stderr, "soak: the game ended early (status %d after %zu checkpoints)\n", status, samples.size());
        return 2;
    }
    std::printf("%10s %12s %12s %10s %14s\n", "commands", "peak kB", "resident kB", "seconds", "commands/s");
    double previous = 0;
    std::int64_t previousCommands = 0;
    double slowest = 1e300, fastest = 0;
    for (const auto& s : samples) {
        const double rate = static_cast<double>(s.commands - previousCommands) / (s.seconds - previous);
        std::printf("%10lld %12ld %12ld %10.2f %14.0f\n", static_cast<long long>(s.commands), s.peakKb, s.residentKb,
                    s.seconds, rate);
        if (previousCommands >= 1000) {
            slowest = std::min(slowest, rate);
            fastest = std::max(fastest, rate);
        }
        previous = s.seconds;
        previousCommands = s.commands;
    }
    std::printf("lines the game wrote: %lld; virtual time played: %.0f s\n", static_cast<long long>(counter.rows),
                static_cast<double>(game.gameTimeNanos()) / 1e9);
    const long growth = samples.back().peakKb - samples.front().peakKb;
    std::printf("peak memory growth from %lld to %lld commands: %ld kB (limit 64 kB)\n",
                static_cast<long long>(samples.front().commands), static_cast<long long>(samples.back().commands),
                growth);
    if (fastest > 0) std::printf("slowest stretch at %.0f%% of the fastest\n", 100.0 * slowest / fastest);
    return growth < 64 ? 0 : 1;
}
