#pragma once

#include <cstdint>

#include "world/world_state.h"

namespace endgame {

enum class DescentResult : std::uint8_t { Stay, Downstairs };

// "D" or "DOWN" at the top of the stairs. A failed ride ends the program inside the call.
DescentResult descendStairs(console::Console& console, world::WorldState& state);

enum class DepositResult : std::uint8_t { North, Won };

// Shows the deposit room and runs its prompt loop; before every prompt the line that led to
// it has been handled in full, and `afterLine` (if set) is told the state. Returns North when
// the player goes north, Won right after "YOU WIN!" (the victory is the caller's to show).
DepositResult depositRoom(console::Console& console, world::WorldState& state,
                          const world::StateObserver& afterLine);

}  // namespace endgame
