#include "game/loop/game.h"

#include <string>
#include <utility>

#include "game/loop/room_loop.h"

namespace game {

namespace {

// The title reads the welcome and the opening title: items 1 to 27.
constexpr int titleLetters = 27;

// Runs a step of the program; an end inside it is kept as the game's exit status.
template <typename Step>
void untilEnd(Game& game, Step step) {
    try {
        step();
    } catch (const console::ProgramExit& exit) {
        game.exitStatus = exit.status;
    }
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
    untilEnd(*this, [&] {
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
}

void Game::key(const console::Key& key) {
    if (ended()) return;
    untilEnd(*this, [&] {
        if (std::optional<std::string> line = console.takeKey(key)) {
            ++moves;
            handleLine(*this, std::move(*line));
        }
    });
}

int runGame(Game& game, const GameOptions& options) {
    game.start(options);
    while (!game.ended()) game.key(game.console.waitKey());
    return *game.exitStatus;
}

int runGame(console::Console& console, const GameOptions& options) {
    Game game(console);
    return runGame(game, options);
}

}  // namespace game
