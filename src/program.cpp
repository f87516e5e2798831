#include "program.h"

#include "presentation/presentation.h"
#include "world/room_loop.h"
#include "world/world_state.h"

namespace program {

int runProgram(console::Console& console) {
    try {
        presentation::LetterList letters;
        presentation::runTitle(console, letters);
        world::WorldState state;
        world::startGame(console, state);
        world::runRooms(console, state, letters);
    } catch (const console::ProgramExit& exit) {
        return exit.status;
    }
}

}  // namespace program
