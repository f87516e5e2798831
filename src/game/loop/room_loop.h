#pragma once

#include <string>

#include "game/loop/game.h"

namespace game {

// The room loop, one line at a time: its whole position between lines is `game.position`,
// so moving never nests calls and the loop can stop at any prompt.

// Enters "YOUR ROOM" and shows the first prompt.
void enterFirstRoom(Game& game);
// Handles one command line up to the next prompt (the state told to `game.afterLine` just
// before it). The program may end inside, by console::ProgramExit.
void handleLine(Game& game, std::string line);

}  // namespace game
