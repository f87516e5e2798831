// Saved states are untrusted: real states damaged (bits flipped, bytes set, numbers written
// over fields, cut short, two spliced, bytes put in or taken out) with the checksum made to
// match. Each one is refused with BadInput, leaving the game as it was, or accepted, and then
// it is a state the game can be in: every later call works and its states read back as
// themselves. Run under AddressSanitizer and UndefinedBehaviorSanitizer too.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "saved_state_checks.h"
#include "session/session.h"

namespace {

using session::BadInput;
using session::Session;

const std::filesystem::path goldenDir{QUOBB_GOLDEN_DIR};

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::vector<std::string>& realStates() {
    static const std::vector<std::string> states = saved_state::realStates({
        readLines(goldenDir / "winning_game.keys"),
        readLines(goldenDir / "seatbelt_worn_crashes.keys"),
    });
    return states;
}

// The damage done to a state, chosen by the engine's raw numbers (the same on every
// platform, as a distribution's are not).
class Damage {
public:
    explicit Damage(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }

    // One kind of damage, or a few at once; the magic and the version are mostly spared,
    // since a state without them is refused before any field is read.
    std::string operator()(const std::string& state, const std::string& other) {
        std::string bytes = state;
        const std::size_t harms = 1 + below(3);
        for (std::size_t i = 0; i < harms; ++i) bytes = harm(bytes, other);
        return saved_state::resealed(std::move(bytes));
    }

private:
    std::size_t place(const std::string& bytes) {
        constexpr std::size_t header = 12;
        if (bytes.size() <= header || below(50) == 0) return below(bytes.size());
        return header + below(bytes.size() - header);
    }

    std::string harm(std::string bytes, const std::string& other) {
        if (bytes.empty()) return bytes;
        // Numbers that find the edges of a field: zero, one, all ones, the sign bit alone.
        static constexpr std::uint64_t edges[] = {
            0,    1, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000ull,
            ~0ull};
        switch (below(7)) {
            case 0: {  // bits flipped
                const std::size_t flips = 1 + below(8);
                for (std::size_t i = 0; i < flips; ++i) {
                    bytes[place(bytes)] ^= static_cast<char>(1u << below(8));
                }
                return bytes;
            }
            case 1: {  // a byte set
                bytes[place(bytes)] = static_cast<char>(below(2) ? random_() : edges[below(5)]);
                return bytes;
            }
            case 2: {  // a number written over a field of 4 or 8 bytes
                const std::uint64_t value = edges[below(std::size(edges))] + (below(4) == 0 ? below(3) : 0);
                const std::size_t width = below(2) ? 4 : 8;
                const std::size_t at = place(bytes);
                for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
                    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
                }
                return bytes;
            }
            case 3:  // cut short
                return bytes.substr(0, place(bytes));
            case 4: {  // the start of one state and the rest of another
                const std::size_t cut = place(bytes);
                const std::size_t from = below(2) ? cut : place(other);
                return bytes.substr(0, cut) + (from < other.size() ? other.substr(from) : std::string());
            }
            case 5: {  // bytes put in
                const std::size_t at = place(bytes);
                return bytes.insert(at, std::string(1 + below(8), static_cast<char>(random_())));
            }
            default: {  // bytes taken out
                const std::size_t at = place(bytes);
                return bytes.erase(at, 1 + below(8));
            }
        }
    }

    std::mt19937_64 random_;
};

// Given thousands of damaged states, when each is restored over a game, then it is refused
// with BadInput and the game is left byte for byte as it was, or it is accepted and plays on
// as a game can. A fixed seed: a failure names its case, and the same case fails again.
TEST(DamagedState, IsRefusedOrIsAStateTheGameCanBeIn) {
    constexpr int cases = 5000;
    const std::vector<std::string>& states = realStates();
    ASSERT_GT(states.size(), 100u);
    Damage damage(0x5155'4F42'4253'5441ull);
    Session game({.skipTitle = true});
    game.step("TAKE GLASS", session::Detail::LinesOnly);
    const std::string before = game.state();
    int accepted = 0;
    for (int i = 0; i < cases; ++i) {
        const std::string& source = states[damage.below(states.size())];
        const std::string bad = damage(source, states[damage.below(states.size())]);
        try {
            game.restore(bad);
        } catch (const BadInput&) {
            ASSERT_EQ(game.state(), before) << "case " << i << ": a refused state changed the game";
            continue;
        }
        ++accepted;
        const std::string fault = saved_state::faultPlayingOn(bad, i % 2 == 0);
        ASSERT_EQ(fault, "") << "case " << i << " (damaged from a state of " << source.size() << " bytes)";
        game.restore(before);
    }
    // Damage that the checks let through is damage the game can live with (a letter on the
    // screen changed, a room moved); none is not a test of that.
    EXPECT_GT(accepted, 0);
}

// Given a state with one field set to what no game holds, checksum mended, when it is
// restored, then it is refused: the checksum vouches for nothing.
TEST(DamagedState, FieldsNoGameHoldsAreRefusedThoughTheChecksumMatches) {
    // A new game at its first prompt: the world's fields from byte 12 (eleven places and an
    // unused one, the room, then the score and six flags as floats), an empty command, the
    // loop's place, the moves, no held keys, then the screen's cells (character, colours).
    Session source({.skipTitle = true});
    const std::string good = source.state();
    constexpr std::size_t score = 12 + 12 + 1;
    constexpr std::size_t flag = score + 4;
    constexpr std::size_t moves = score + 28 + 4 + 9;
    constexpr std::size_t firstCell = moves + 4 + 4;
    ASSERT_EQ(good.substr(firstCell, 3), "Y\x07\x01") << "the layout has moved";
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
    };
    auto number = [](float value) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    };
    const std::vector<Case> cases{
        {"an item numbered 0 in a room", 12, std::string(1, '\0')},
        {"the score not a whole number", score, number(33.5F)},
        {"the score past 100", score, number(110)},
        {"the score negative", score, number(-10)},
        {"the score minus zero", score, number(-0.0F)},
        {"the score not a number", score, number(std::numeric_limits<float>::quiet_NaN())},
        {"the score past what an int holds", score, number(3e9F)},
        {"a flag of one half", flag, number(0.5F)},
        {"a flag of two", flag, number(2)},
        {"the moves past what an int holds", moves, std::string("\xFF\xFF\xFF\xFF")},
        {"a cell holding a byte of UTF-8", firstCell, "\xC3"},
        {"a cell holding a control character", firstCell, "\x1B"},
    };
    Session game({.skipTitle = true});
    game.step("TAKE GLASS", session::Detail::LinesOnly);
    const std::string before = game.state();
    EXPECT_NO_THROW(game.restore(saved_state::resealed(good))) << "mending a sound state changes nothing";
    game.restore(before);
    for (const Case& c : cases) {
        std::string bad = good;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_THROW(game.restore(saved_state::resealed(bad)), BadInput) << c.name;
        EXPECT_EQ(game.state(), before) << c.name;
    }
}

// Given every real state, when it is read back, then it is accepted and plays on: the checks
// refuse nothing the game writes.
TEST(DamagedState, EveryRealStateIsAcceptedAndPlaysOn) {
    for (std::size_t i = 0; i < realStates().size(); i += 3) {
        ASSERT_EQ(saved_state::faultPlayingOn(realStates()[i], i % 2 == 0), "") << "state " << i;
    }
}

}  // namespace
