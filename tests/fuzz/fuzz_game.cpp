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
// The console does not pace the screen: in virtual time pacing moves only the clock, which
// nothing the game keeps depends on, and comparing every cell of every screen would take
// most of the fuzzer's time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "console/front_end.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/sound_queue.h"
#include "game/game.h"
#include "world/world_state.h"

namespace {

using console::Key;
using console::KeyCode;
using world::WorldState;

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

// The keyboard: the bytes in reads of a fixed size, decoded as the terminal's key reader
// decodes them. Between reads, a key still held is given up on, as when nothing follows it
// within the escape delay. Checks every screen the console shows.
class FuzzFrontEnd final : public console::FrontEnd {
public:
    FuzzFrontEnd(std::string_view bytes, const Settings& settings, console::SoundQueue& sound)
        : bytes_(bytes), readSize_(settings.readSize), decoder_(settings.source), sound_(sound) {}

    void show(const console::Screen& screen) override {
        require(!finished_, "shown after the end");
        require(screen.cursorRow() >= 1 && screen.cursorRow() <= console::screenRows, "cursor row off the screen");
        require(screen.cursorColumn() >= 1 && screen.cursorColumn() <= console::screenColumns,
                "cursor column off the screen");
        require(sound_.waitingCount() <= console::SoundQueue::capacity, "more than 32 sounds waiting");
    }

    Key waitKey() override {
        require(!finished_, "a key asked for after the end");
        for (;;) {
            if (std::optional<Key> key = decoder_.next()) return *key;
            if (bytes_.empty()) {
                if (decoder_.holding()) {
                    decoder_.flush();
                    continue;
                }
                inputEnded_ = true;
                return {KeyCode::EndOfInput};
            }
            if (decoder_.holding()) decoder_.flush();  // the delay passed between two reads
            const std::size_t n = bytes_.size() < readSize_ ? bytes_.size() : readSize_;
            decoder_.feed(bytes_.substr(0, n));
            bytes_.remove_prefix(n);
        }
    }

    void finish(const console::Screen& screen) override {
        show(screen);
        finished_ = true;
    }

    bool inputEnded() const { return inputEnded_; }
    bool finished() const { return finished_; }

private:
    std::string_view bytes_;
    const std::size_t readSize_;
    console::KeyDecoder decoder_;
    console::SoundQueue& sound_;
    bool inputEnded_ = false;
    bool finished_ = false;
};

bool isFlag(float value) { return value == 0 || value == 1; }

bool isPlace(world::Location location) {
    return location == world::carried || location == world::outOfPlay || location.room().has_value();
}

// What must hold after every line: the state is one a game can be in, and the score has
// not gone down.
void checkState(const WorldState& s, float& scoreBefore) {
    for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        require(isPlace(s.itemLocation[static_cast<std::size_t>(item)]), "an item is nowhere");
    }
    require(s.currentRoom.has_value(), "no current room");
    for (float flag : {s.seatbeltWorn, s.swordOnShuttle, s.milkOnStairs, s.hasDescended, s.shuttleGassed,
                       s.milkInTowel}) {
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

    console::VirtualClock clock;
    console::SoundQueue sound{clock};
    FuzzFrontEnd frontEnd{bytes, settings, sound};
    console::Console console{frontEnd, clock, sound};
    game::Game game{console};
    float score = 0;
    game::GameOptions options;
    options.afterLine = [&](const WorldState& state) {
        checkState(state, score);
        require(sound.waitingCount() <= console::SoundQueue::capacity, "more than 32 sounds waiting");
    };
    const int status = game::runGame(game, options);

    require(status == 0, "the game ended with a failure status");
    require(frontEnd.finished(), "the game ended without handing the display back");
    // The two ends of the game, or the end of the keys.
    const WorldState& s = game.state;
    const bool won = s.command == "WIN" && s.score == 100 && s.currentRoom == world::rooms::deposit;
    const bool rode = (s.command == "D" || s.command == "DOWN") && s.currentRoom == world::rooms::topOfStairs;
    require(won || rode || frontEnd.inputEnded(), "the game ended some other way");
    return 0;
}
