#pragma once

#include "world/world_state.h"

namespace presentation {
class LetterList;
}

namespace world {

// The room loop: enters "YOUR ROOM" and runs the game until the program ends inside it.
// A flat state machine of (room, enter or prompt): moving never nests calls.
[[noreturn]] void runRooms(console::Console& console, WorldState& state,
                           presentation::LetterList& letters);

// Shows a room: the first banner line, `currentRoom` set, the rest of the banner, the items.
void enterRoom(console::Console& console, WorldState& state, RoomKey key);

}  // namespace world
