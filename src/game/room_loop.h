#pragma once

#include "game/game.h"

namespace game {

// The room loop: enters "YOUR ROOM" and runs the game until the program ends inside it.
// A flat state machine of (room, enter or prompt): moving never nests calls.
[[noreturn]] void runRooms(Game& game);

}  // namespace game
