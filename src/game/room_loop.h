#pragma once

#include "game/game.h"
#include "world/world_state.h"

namespace game {

// The room loop: enters "YOUR ROOM" and runs the game until the program ends inside it.
// A flat state machine of (room, enter or prompt): moving never nests calls.
[[noreturn]] void runRooms(Game& game);

// Shows a room: the first banner line, `currentRoom` set, the rest of the banner, the items.
void enterRoom(console::Console& console, world::WorldState& state, world::RoomId room);

}  // namespace game
