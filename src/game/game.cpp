#include "game/game.h"

#include "game/room_loop.h"

namespace game {

namespace {

// The title reads the welcome and the opening title: items 1 to 27.
constexpr int titleLetters = 27;

}  // namespace

int runGame(Game& game, const GameOptions& options) {
    try {
        if (options.skipTitle) {
            for (int i = 0; i < titleLetters; ++i) game.letters.readLetter();
        } else {
            presentation::runTitle(game.console, game.letters);
        }
        game.afterLine = options.afterLine;
        world::startGame(game.console, game.state);
        runRooms(game);
    } catch (const console::ProgramExit& exit) {
        return exit.status;
    }
}

int runGame(console::Console& console, const GameOptions& options) {
    Game game(console);
    return runGame(game, options);
}

}  // namespace game
