#pragma once

#include "console/console.h"

namespace program {

// The program entry's steps: the title, the one WorldState, startGame and the room loop.
// Returns the exit status once the game has ended.
int runProgram(console::Console& console);

}  // namespace program
