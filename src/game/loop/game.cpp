#include "game/loop/game.h"

#include <limits>
#include <string>
#include <utility>

#include "console/state_bytes.h"
#include "game/loop/room_loop.h"

namespace game {

namespace {

// The title reads the welcome and the opening title: items 1 to 27.
constexpr int titleLetters = 27;

// Runs a step of the program. An end inside it unwinds the game's code; the console plays
// the end out and says when it has.
template <typename Step>
void untilEnd(Step step) {
    try {
        step();
    } catch (const console::ProgramExit&) {}
}

}  // namespace

void startGame(console::Console& console, world::WorldState& state) {
    console.printLine("YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!");
    console.printLine("YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!");
    for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        state.itemLocation[item] = world::itemInfo(item).start;
    }
}

void Game::start(const GameOptions& options) {
    untilEnd([&] {
        if (options.skipTitle) {
            // Straight to the first room, on the screen the title would have left.
            presentation::setUpScreen(console);
            for (int i = 0; i < titleLetters; ++i) letters.readLetter();
        } else {
            presentation::runTitle(console, letters);
        }
        afterLine = options.afterLine;
        startGame(console, state);
        enterFirstRoom(*this);
    });
    advance();
}

void Game::key(const console::Key& key) {
    if (ended()) return;
    if (key.code == console::KeyCode::Interrupt) {
        console.interrupt(key.status);
        held.clear();
        exitStatus = console.finished();
        return;
    }
    if (wantsKey()) {
        take(key);
    } else {
        held.push_back(key);
    }
    advance();
}

void Game::take(const console::Key& key) {
    // An end the line comes to is the console's to play out: it says when it has.
    untilEnd([&] {
        if (std::optional<std::string> line = console.takeKey(key)) {
            // Counted up to the most an int holds, where a saved state's count stops too.
            if (moves < std::numeric_limits<int>::max()) ++moves;
            handleLine(*this, std::move(*line));
        }
    });
}

console::Nanos Game::advanceDue() {
    for (;;) {
        if (ended()) return noneDue;
        const std::optional<console::Nanos> due = console.advance();
        if (console.finished()) {
            exitStatus = console.finished();
            held.clear();
            return noneDue;
        }
        if (due) return *due;
        if (held.empty() || !console.reading()) return noneDue;
        const console::Key key = held.front();
        held.pop_front();
        take(key);
    }
}

void Game::savePlace(console::StateWriter& out) const {
    out.u8(static_cast<std::uint8_t>(letters.position()));
    out.u8(static_cast<std::uint8_t>(position.room));
    out.flag(position.inDepositRoom);
    out.flag(won);
    out.flag(ended());
    out.u32(static_cast<std::uint32_t>(exitStatus.value_or(0)));
}

void Game::loadPlace(console::StateReader& in) {
    letters.seek(static_cast<std::size_t>(in.in(1, presentation::LetterList::size + 1, in.u8(), "the letter")));
    position.room = world::roomFromCode(in.u8());
    position.inDepositRoom = in.flag();
    won = in.flag();
    const bool hasEnded = in.flag();
    const int status = in.u32In(0, hasEnded ? 255 : 0, "the exit status");
    exitStatus = hasEnded ? std::optional(status) : std::nullopt;
}

int runGame(Game& game, const GameOptions& options) {
    game.start(options);
    console::Clock& clock = game.console.clock();
    console::FrontEnd& keys = game.console.frontEnd();
    for (;;) {
        std::optional<console::Nanos> due = game.advance();
        if (game.ended()) break;
        std::optional<console::Key> key;
        if (!due) {
            key = keys.takeKey();
            // A key due at a time is waited for; with none, and none ready, none will come.
            if (!key) due = keys.waitOn().at;
            if (!key && !due) key = console::Key{console::KeyCode::EndOfInput};
        }
        if (key) {
            game.key(*key);
        } else if (const console::WaitResult waited = clock.waitUntil(*due); !waited) {
            game.key({console::KeyCode::Interrupt, 0, waited.stopStatus});
        }
    }
    return *game.exitStatus;
}

int runGame(console::Console& console, const GameOptions& options) {
    Game game(console);
    return runGame(game, options);
}

}  // namespace game
