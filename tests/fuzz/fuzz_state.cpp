// libFuzzer target: any bytes as a saved state, its checksum made to match (the last eight
// bytes are replaced by the checksum of the rest), so that the fuzzer reaches every field the
// reader checks. A state the session refuses must leave the game as it was; a state it
// accepts must be one the game can be in: every later call works, and every state written
// on the way reads back as itself. The seed corpus is real play: states of the golden games,
// written at build time by fuzz_state_corpus.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "saved_state_checks.h"
#include "session/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string state = saved_state::resealed(std::string(reinterpret_cast<const char*>(data), size));
    static session::Session* const game = [] {
        auto* made = new session::Session({.skipTitle = true});
        made->step("TAKE GLASS", session::Detail::LinesOnly);
        return made;
    }();
    static const std::string before = game->state();
    try {
        game->restore(state);
    } catch (const session::BadInput&) {
        if (game->state() != before) {
            std::fprintf(stderr, "invariant broken: a refused state changed the game\n");
            std::abort();
        }
        return 0;
    }
    // Either way of playing on: to every prompt, and frame by frame.
    for (const bool untilPrompt : {true, false}) {
        const std::string fault = saved_state::faultPlayingOn(state, untilPrompt);
        if (!fault.empty()) {
            std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
            std::abort();
        }
    }
    game->restore(before);
    return 0;
}
