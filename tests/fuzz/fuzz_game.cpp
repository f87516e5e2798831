// libFuzzer target: any stream of bytes, through the key decoder, as the keyboard of the
// whole game (title included) on the virtual clock. After every command line and every
// shown screen the game's invariants must hold, and the game may end only by a failed
// ride, by the victory, or because the input ended.
//
// The input is the keyboard's bytes as they stand (the seed corpus is real play: the key
// files of the golden games). An input whose first byte is 0x80 or above takes that byte
// as its settings instead:
//   bit 0       the bytes come from a terminal (else from a stream: a pipe, a file)
//   bits 1-5    the bytes come in reads of 1, 2, 4, ... up to 2^31 bytes (2^n for n = bits)
// It plays on the stepping session, whose console does not pace the screen: in virtual time
// pacing moves only the clock, which nothing the game keeps depends on. After the game, its
// saved state must read back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/key_decoder.h"
#include "console/screen.h"
#include "session/session.h"
#include "game/world/world_state.h"

namespace {

using game::world::WorldState;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

struct Settings {
    console::KeyDecoder::Source source = console::KeyDecoder::Source::Stream;
    std::size_t readSize = SIZE_MAX;
};

Settings settingsOf(std::string_view& bytes) {
    Settings settings;
    if (bytes.empty() || static_cast<unsigned char>(bytes.front()) < 0x80) return settings;
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    if (byte & 1) settings.source = console::KeyDecoder::Source::Terminal;
    settings.readSize = std::size_t{1} << ((byte >> 1) & 31);
    return settings;
}

// Every screen the console shows, checked as it is shown.
void checkScreen(const console::Screen& screen) {
    require(screen.cursorRow() >= 1 && screen.cursorRow() <= console::screenRows, "cursor row off the screen");
    require(screen.cursorColumn() >= 1 && screen.cursorColumn() <= console::screenColumns,
            "cursor column off the screen");
}

bool isFlag(float value) { return value == 0 || value == 1; }

bool isPlace(game::world::Location location) {
    return location == game::world::carried || location == game::world::outOfPlay || location.room().has_value();
}

// What must hold after every line: the state is one a game can be in, and the score has
// not gone down.
void checkState(const WorldState& s, float& scoreBefore) {
    for (game::world::ItemId item = game::world::firstItem; item <= game::world::lastItem; ++item) {
        require(isPlace(s.itemLocation[static_cast<std::size_t>(item)]), "an item is nowhere");
    }
    require(s.currentRoom.has_value(), "no current room");
    for (float flag :
         {s.seatbeltWorn, s.swordOnShuttle, s.milkOnStairs, s.hasDescended, s.shuttleGassed, s.milkInTowel}) {
        require(isFlag(flag), "a flag is neither 0 nor 1");
    }
    require(s.score >= scoreBefore, "the score went down");
    require(s.score >= 0 && s.score <= 100, "the score is beyond 0 to 100");
    scoreBefore = s.score;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Settings settings = settingsOf(bytes);

    float score = 0;
    bool finished = false;
    session::Session game({.skipTitle = true});
    game.setShowWatcher([&](const console::Screen& screen, bool last) {
        require(!finished, "shown after the end");
        checkScreen(screen);
        finished = last;
    });
    // The keyboard: the bytes in reads of a fixed size, each decoded as the terminal's key
    // reader decodes one; a key still held at the end of a read is given up on, as when
    // nothing follows it within the escape delay.
    game.reset({.skipTitle = false,
                .keySource = settings.source,
                .afterLine = [&](const WorldState& state) { checkState(state, score); }},
               session::Detail::LinesOnly);
    while (!bytes.empty() && !game.done()) {
        const std::size_t n = bytes.size() < settings.readSize ? bytes.size() : settings.readSize;
        game.keys(bytes.substr(0, n), session::Detail::LinesOnly);
        bytes.remove_prefix(n);
    }
    const bool inputEnded = !game.done();
    game.endInput(session::Detail::LinesOnly);

    require(game.done(), "the game goes on after the end of input");
    require(game.exitStatus() == 0, "the game ended with a failure status");
    require(finished, "the game ended without handing the display back");
    // The two ends of the game, or the end of the keys.
    const WorldState& s = game.world();
    const bool won = s.command == "WIN" && s.score == 100 && s.currentRoom == game::world::rooms::deposit;
    const bool rode = (s.command == "D" || s.command == "DOWN") && s.currentRoom == game::world::rooms::topOfStairs;
    require(won == game.won(), "a win the game did not count, or a count without a win");
    require(won || rode || inputEnded, "the game ended some other way");
    // Whatever the game went through, its state reads back as it was written.
    session::Session copy;
    copy.restore(game.state());
    require(copy.state() == game.state(), "a saved state does not read back as itself");
    return 0;
}
