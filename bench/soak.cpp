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

#include "console/clock.h"
#include "console/console.h"
#include "console/front_end.h"
#include "console/transcript.h"
#include "console/sound_queue.h"
#include "game/game.h"

namespace {

using console::Key;
using console::KeyCode;

// Every kind of line the upper floor takes, and some it does not. "D" and "DOWN" are left
// out: at the top of the stairs they start the ride, which ends the game.
constexpr std::array<std::string_view, 48> lines{
    "N", "S", "E", "W", "U", "NORTH", "SOUTH", "EAST", "WEST", "UP", "L", "LOOK",
    "INV", "INVENTORY", "TAKE SHUTTLE", "TAKE GLASS", "TAKE SWORD", "TAKE HOOK", "TAKE AIRBAG",
    "TAKE TOWEL", "TAKE SEATBELT", "GET SHUTTLE", "DROP SHUTTLE", "DROP GLASS", "DROP SWORD",
    "DROP HOOK", "DROP AIRBAG", "DROP TOWEL", "DROP SEATBELT", "DROP ALL", "TAKE", "DROP",
    "WEAR SEATBELT", "REMOVE SEATBELT", "PUT SWORD ON SHUTTLE", "GAS SHUTTLE", "EXAMINE SHUTTLE",
    "EXAMINE GLASS", "LOOK AT SWORD", "XYZZY", "", "   N", "L,OOK", "TAKE THE GOLD",
    "A LINE FAR LONGER THAN ANY THE GAME READS, TYPED ON AND ON UNTIL IT IS CUT OFF AT ITS END",
    "INV\b\b\bL", "GARBAGE\x1bLOOK", "N\x01S",
};

// Keys for a million lines, made as they are asked for, so the script itself takes no
// memory; after each line a checkpoint may be taken. Reads the transcript as plain text
// mode does.
class SoakHost final : public console::FrontEnd, public console::TranscriptReader {
public:
    SoakHost(std::int64_t commands, std::vector<std::int64_t> checkpoints)
        : commands_(commands), checkpoints_(std::move(checkpoints)) {}

    void show(const console::Screen&) override {}
    void rowLeft(std::string_view) override { ++linesWritten_; }
    std::int64_t linesWritten() const { return linesWritten_; }
    Key waitKey() override {
        if (position_ == 0 && done_ >= commands_) return {KeyCode::EndOfInput};
        const std::string_view line = lines[line_];
        if (position_ < line.size()) {
            const char c = line[position_++];
            switch (c) {
                case '\b': return {KeyCode::Backspace};
                case '\x1b': return {KeyCode::Escape};
                case '\x01': return {KeyCode::Left};
                default: return {KeyCode::Character, static_cast<unsigned char>(c)};
            }
        }
        position_ = 0;
        random_ = random_ * 6364136223846793005u + 1442695040888963407u;
        line_ = static_cast<std::size_t>((random_ >> 33) % lines.size());
        ++done_;
        if (next_ < checkpoints_.size() && done_ == checkpoints_[next_]) {
            take();
            ++next_;
        }
        return {KeyCode::Enter};
    }

    struct Sample {
        std::int64_t commands;
        long peakKb;
        long residentKb;
        double seconds;
    };
    const std::vector<Sample>& samples() const { return samples_; }

private:
    static long statusKb(std::string_view field) {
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
    void take() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        samples_.push_back({done_, statusKb("VmHWM:"), statusKb("VmRSS:"), seconds});
    }

    const std::int64_t commands_;
    const std::vector<std::int64_t> checkpoints_;
    std::size_t next_ = 0;
    std::int64_t done_ = 0;
    std::int64_t linesWritten_ = 0;
    std::size_t line_ = 0;
    std::size_t position_ = 0;
    std::uint64_t random_ = 20261222;
    std::vector<Sample> samples_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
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
    std::vector<std::int64_t> expected = checkpoints;

    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    SoakHost host{commands, std::move(checkpoints)};
    console::Console console{host, clock, sound};
    console.transcript().setReader(&host);
    const int status = game::runGame(console);

    const auto& samples = host.samples();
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
        std::printf("%10lld %12ld %12ld %10.2f %14.0f\n", static_cast<long long>(s.commands), s.peakKb,
                    s.residentKb, s.seconds, rate);
        if (previousCommands >= 1000) {
            slowest = std::min(slowest, rate);
            fastest = std::max(fastest, rate);
        }
        previous = s.seconds;
        previousCommands = s.commands;
    }
    std::printf("lines the game wrote: %lld; virtual time played: %.0f s\n",
                static_cast<long long>(host.linesWritten()), static_cast<double>(clock.now()) / 1e9);
    const long growth = samples.back().peakKb - samples.front().peakKb;
    std::printf("peak memory growth from %lld to %lld commands: %ld kB (limit 64 kB)\n",
                static_cast<long long>(samples.front().commands), static_cast<long long>(samples.back().commands),
                growth);
    if (fastest > 0) std::printf("slowest stretch at %.0f%% of the fastest\n", 100.0 * slowest / fastest);
    return growth < 64 ? 0 : 1;
}
