#pragma once

#include "console/console.h"
#include "presentation/presentation.h"
#include "world/world_state.h"

namespace game {

struct GameOptions {
    // The title is not shown; its letters are read past, so a win still shows its own.
    bool skipTitle = false;
    // Told the state after every command line the game has handled in full (a room entered,
    // a deposit counted), before the next prompt. Lines that end the program are not told.
    world::StateObserver afterLine = {};
};

// One run's game: the console it plays on, the one WorldState and the letter list.
struct Game {
    explicit Game(console::Console& console) : console(console) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    console::Console& console;
    world::WorldState state;
    presentation::LetterList letters;
    world::StateObserver afterLine;
};

// The program's steps on `game`: the title, startGame and the room loop, until the game
// ends. Returns the exit status. `game` is played once.
int runGame(Game& game, const GameOptions& options);
// The same on a Game of its own.
int runGame(console::Console& console, const GameOptions& options = {});

}  // namespace game
