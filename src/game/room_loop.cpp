#include "game/room_loop.h"

#include "commands/commands.h"
#include "console/console.h"
#include "endgame/endgame.h"
#include "presentation/presentation.h"
#include "world/room_table.h"

namespace game {

namespace {

using world::Leads;
using world::RoomId;
using world::Word;

// Shows a room: the first banner line, `currentRoom` set, the rest of the banner, the items.
void enterRoom(console::Console& console, world::WorldState& state, RoomId id) {
    const world::Room& room = world::roomById(id);
    console.printLine(room.title);
    state.currentRoom = room.id;
    if (!room.description.empty()) {
        if (room.gapBeforeDescription) console.endLine();
        console.printLine(room.description);
    }
    commands::listItemsHere(console, state);
}

}  // namespace

void runRooms(Game& game) {
    console::Console& console = game.console;
    world::WorldState& state = game.state;
    // The loop's whole position: a room, and whether it is to be entered or prompted in.
    const world::Room* room = &world::roomById(world::rooms::yourRoom);
    bool entering = true;
    bool firstLine = true;
    for (;;) {
        if (entering) {
            enterRoom(console, state, room->id);
            entering = false;
        }
        if (!firstLine && game.afterLine) game.afterLine(state);
        firstLine = false;
        state.command = console.readLine(">");

        if (room->hook == world::Hook::GasShuttle && commands::gasShuttle(console, state)) continue;
        const Word word = world::wordOf(state.command);
        if (word == Word::Look) {
            entering = true;
            continue;
        }
        const world::Way way = room->way(word);
        switch (way.leads) {
            case Leads::Nowhere:
                commands::dispatchCommand(console, state);
                break;
            case Leads::ToRoom:
                room = &world::roomById(way.to);
                entering = true;
                break;
            case Leads::Descent:
                if (endgame::descendStairs(console, state) == endgame::DescentResult::Downstairs) {
                    room = &world::roomById(way.to);
                    entering = true;
                }
                break;
            case Leads::DepositRoom:
                if (endgame::depositRoom(console, state, game.afterLine) == endgame::DepositResult::Won) {
                    presentation::runVictory(console, game.letters);
                }
                room = &world::roomById(way.to);
                entering = true;
                break;
        }
    }
}

}  // namespace game
