#include "world/room_loop.h"

#include "commands/commands.h"
#include "console/console.h"
#include "endgame/endgame.h"
#include "world/room_table.h"

namespace world {

void enterRoom(console::Console& console, WorldState& state, RoomKey key) {
    const Room& room = roomByKey(key);
    console.printLine(room.title);
    state.currentRoom = room.key;
    if (!room.description.empty()) {
        if (room.gapBeforeDescription) console.endLine();
        console.printLine(room.description);
    }
    commands::listItemsHere(console, state);
}

void runRooms(console::Console& console, WorldState& state, presentation::LetterList& letters) {
    // The loop's whole position: a room, and whether it is to be entered or prompted in.
    const Room* room = &roomByKey(rooms::yourRoom);
    bool entering = true;
    for (;;) {
        if (entering) {
            enterRoom(console, state, room->key);
            entering = false;
        }
        state.command = console.readLine(">");

        bool taken = false;
        for (const RoomTest& test : room->tests) {
            if (test.leads == Leads::GasShuttle) {
                if (commands::gasShuttle(console, state)) {
                    taken = true;
                    break;
                }
                continue;
            }
            if (test.word == Word::None || !isWord(test.word, state.command)) continue;
            taken = true;
            switch (test.leads) {
                case Leads::ToRoom:
                    room = &roomByKey(test.to);
                    entering = true;
                    break;
                case Leads::SameRoom:
                    entering = true;
                    break;
                case Leads::Descent:
                    if (endgame::descendStairs(console, state) == endgame::DescentResult::Downstairs) {
                        room = &roomByKey(rooms::downstairs);
                        entering = true;
                    }
                    break;
                case Leads::DepositRoom:
                    endgame::depositRoom(console, state, letters);
                    room = &roomByKey(rooms::downstairs);
                    entering = true;
                    break;
                case Leads::GasShuttle:
                    break;
            }
            break;
        }
        if (!taken) commands::dispatchCommand(console, state);
    }
}

}  // namespace world
