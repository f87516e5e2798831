#pragma once

#include <cstdint>

#include "game/world/world_state.h"

namespace console {
class Console;
}

namespace game::endgame {

enum class DescentResult : std::uint8_t { Stay, Downstairs };

// "D" or "DOWN" at the top of the stairs. A failed ride ends the program inside the call.
DescentResult descendStairs(console::Console& console, world::WorldState& state);

enum class DepositResult : std::uint8_t { Stay, North, Won };

// Shows the deposit room: its banner, `currentRoom` set, the items lying there.
void enterDepositRoom(console::Console& console, world::WorldState& state);
// One line of the deposit room's prompt loop, in `state.command`: Stay while the player
// stays, North when the player goes north, Won right after "YOU WIN!" (the victory is the
// caller's to show).
DepositResult depositLine(console::Console& console, world::WorldState& state);

}  // namespace game::endgame
