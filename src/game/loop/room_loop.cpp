#include "game/loop/room_loop.h"

#include <utility>

#include "game/commands/commands.h"
#include "console/console.h"
#include "game/endgame/endgame.h"
#include "game/presentation/presentation.h"
#include "game/world/room_table.h"

namespace game {

namespace {

using world::Leads;
using world::RoomId;
using world::Word;

constexpr std::string_view prompt = ">";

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

// A line in one of the house's rooms; true when a room is to be entered next.
bool roomLine(Game& game) {
    console::Console& console = game.console;
    world::WorldState& state = game.state;
    LoopPosition& position = game.position;
    const world::Room& room = world::roomById(position.room);

    if (room.hook == world::Hook::GasShuttle && commands::gasShuttle(console, state)) return false;
    const Word word = world::wordOf(state.command);
    if (word == Word::Look) return true;
    const world::Way way = room.way(word);
    switch (way.leads) {
        case Leads::Nowhere: commands::dispatchCommand(console, state); return false;
        case Leads::ToRoom: position.room = way.to; return true;
        case Leads::Descent:
            if (endgame::descendStairs(console, state) != endgame::DescentResult::Downstairs) return false;
            position.room = way.to;
            return true;
        case Leads::DepositRoom:
            endgame::enterDepositRoom(console, state);
            position.inDepositRoom = true;
            position.room = way.to;
            return false;
    }
    return false;
}

// A line in the deposit room; true when the player has left it. A win queues the victory and
// the end of the program.
bool depositLine(Game& game) {
    switch (endgame::depositLine(game.console, game.state)) {
        case endgame::DepositResult::Stay: return false;
        case endgame::DepositResult::Won:
            game.won = true;
            presentation::runVictory(game.console, game.letters);
            return false;
        case endgame::DepositResult::North: break;
    }
    game.position.inDepositRoom = false;
    return true;
}

}  // namespace

void enterFirstRoom(Game& game) {
    game.position = LoopPosition{};
    enterRoom(game.console, game.state, game.position.room);
    game.console.beginRead(prompt);
}

void handleLine(Game& game, std::string line) {
    game.state.command = std::move(line);
    const bool entering = game.position.inDepositRoom ? depositLine(game) : roomLine(game);
    // The line won: the program ends with the victory, as an end that throws would end it
    // here, with no room, no state told and no prompt.
    if (game.won) return;
    if (entering) enterRoom(game.console, game.state, game.position.room);
    if (game.afterLine) game.afterLine(game.state);
    game.console.beginRead(prompt);
}

}  // namespace game
