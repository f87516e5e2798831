#pragma once

#include <cstdint>

#include "world/world_state.h"

namespace presentation {
class LetterList;
}

namespace endgame {

enum class DescentResult : std::uint8_t { Stay, Downstairs };

// "D" or "DOWN" at the top of the stairs. A failed ride ends the program inside the call.
DescentResult descendStairs(console::Console& console, world::WorldState& state);
// The two lines of the successful ride's start.
void printSuccessfulRide(console::Console& console);

// Shows the deposit room and runs its prompt loop; returns when the player goes north.
// A win ends the program inside the call.
void depositRoom(console::Console& console, world::WorldState& state,
                 presentation::LetterList& letters);

}  // namespace endgame
