#pragma once

// What every saved state the session accepts must be: one the game can be in. Shared by the
// damaged-state test and the state reader's fuzzer, which both make states from real ones
// (bits flipped, cut short, two spliced) with the checksum made to match.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace saved_state {

// `bytes` with its last eight bytes replaced by the checksum of the rest, as if the program
// had written it; shorter ones as they are.
inline std::string resealed(std::string bytes) {
    if (bytes.size() < 8) return bytes;
    bytes.resize(bytes.size() - 8);
    std::uint64_t checksum = session::stateChecksum(bytes);
    for (int i = 0; i < 8; ++i, checksum >>= 8) bytes.push_back(static_cast<char>(checksum & 0xFF));
    return bytes;
}

// The states of real play: the title and the victory watched a third of a second at a time,
// and every prompt of each game in `games` (lines of commands).
inline std::vector<std::string> realStates(const std::vector<std::vector<std::string>>& games) {
    std::vector<std::string> states;
    for (const std::vector<std::string>& lines : games) {
        session::Session game({.untilPrompt = false});
        for (const std::string& line : lines) {
            for (int hop = 0; !game.done() && !game.atPrompt() && hop < 200; ++hop) {
                states.push_back(game.state());
                game.advance(333, session::Detail::LinesOnly);
            }
            if (game.done()) break;
            states.push_back(game.state());
            game.step(line, session::Detail::LinesOnly);
        }
        // Keys typed ahead while the game plays on: held in the state.
        if (!game.done()) game.keys("TAKE GLA\x7fSS\r\x1b[D", session::Detail::LinesOnly);
        states.push_back(game.state());
        game.endInput(session::Detail::LinesOnly);
        states.push_back(game.state());
    }
    return states;
}

// Every row holds only what the game writes: printable ASCII.
inline bool printableRows(const session::Session& game) {
    for (const std::string& row : game.screenRows()) {
        for (char ch : row) {
            if (ch < 32 || ch > 126) return false;
        }
    }
    return true;
}

// Given a state the session accepted, when it is read back and played on (lines, keys, time,
// the end of input), then every call works, the game keeps its ranges, and the state written
// after each call reads back as itself. The first fault found, or "" for none.
inline std::string faultPlayingOn(const std::string& accepted, bool untilPrompt) {
    using session::Detail;
    using session::Session;
    auto roundTrips = [](const Session& game) {
        const std::string written = game.state();
        Session copy({.skipTitle = true});
        try {
            copy.restore(written);
        } catch (const session::BadInput&) {
            return false;
        }
        return copy.state() == written;
    };
    auto sound = [&](const Session& game, const char* after) -> std::string {
        if (!printableRows(game)) return std::string("a row holds a character the game never writes, after ") + after;
        const session::StepResult status = game.status(Detail::LinesOnly);
        if (status.score < 0 || status.score > status.maxScore || status.score != static_cast<int>(status.score)) {
            return std::string("the score is out of range, after ") + after;
        }
        if (status.moves < 0) return std::string("the move count is negative, after ") + after;
        if (status.exitStatus < 0 || status.exitStatus > 255) return std::string("a bad exit status, after ") + after;
        if (!roundTrips(game)) return std::string("the state does not read back as itself, after ") + after;
        return {};
    };
    Session game({.skipTitle = true, .untilPrompt = untilPrompt});
    try {
        game.restore(accepted);
    } catch (const session::BadInput&) {
        return "a state accepted once is refused the second time";
    }
    if (game.state() != accepted) return "the state accepted is not written back byte for byte";
    std::string fault = sound(game, "the restore");
    if (!fault.empty()) return fault;
    struct Call {
        const char* name;
        void (*run)(Session&);
    };
    static const Call calls[] = {
        {"a step", [](Session& g) { g.step("TAKE GLASS", Detail::LinesOnly); }},
        {"a wait", [](Session& g) { g.advance(700, Detail::LinesOnly); }},
        {"keys", [](Session& g) { g.keys("N\rL\x7f\x7fLOOK\r\x1b[A", Detail::LinesOnly); }},
        {"playing to the prompt", [](Session& g) { g.playToPrompt(Detail::LinesOnly); }},
        {"a step", [](Session& g) { g.step("S", Detail::LinesOnly); }},
        {"a long wait", [](Session& g) { g.advance(60'000, Detail::LinesOnly); }},
        {"the end of input", [](Session& g) { g.endInput(Detail::LinesOnly); }},
        {"playing out the end", [](Session& g) { g.playToPrompt(Detail::LinesOnly); }},
    };
    for (const Call& call : calls) {
        try {
            call.run(game);
        } catch (const session::GameOver&) {
            // A step after the end is refused, as it should be.
        } catch (const std::exception& error) {
            return std::string(call.name) + " failed: " + error.what();
        }
        fault = sound(game, call.name);
        if (!fault.empty()) return fault;
    }
    if (!game.done()) return "the game goes on after the end of input";
    return {};
}

}  // namespace saved_state
