#include <array>
#include <string_view>

#include "commands/commands.h"
#include "console/console.h"
#include "endgame/endgame.h"
#include "presentation/presentation.h"
#include "world/room_table.h"

namespace endgame {

namespace {

using world::WorldState;
namespace items = world::items;

struct DepositRow {
    std::string_view command;
    world::ItemId item;
    float points;
    std::string_view music;
};

// The machine's rows, tested in this order; each item can go in once.
//        command                item              points  music
constexpr std::array<DepositRow, 4> depositTable{{
    {"DEPOSIT BAR OF GOLD", items::barOfGold, 20, presentation::openingMusic[1]},
    {"DEPOSIT NUGGETS",     items::nuggets,   50, presentation::openingMusic[0]},
    {"DEPOSIT PIPE",        items::pipe,      20, presentation::openingMusic[2]},
    {"DEPOSIT DIAMOND",     items::diamond,   10, presentation::openingMusic[3]},
}};

void enterDepositRoom(console::Console& console, WorldState& state) {
    console.printLine("DEPOSIT ROOM");
    state.currentRoom = world::rooms::deposit;
    commands::listItemsHere(console, state);
}

bool deposit(console::Console& console, WorldState& state) {
    for (const DepositRow& row : depositTable) {
        if (state.command != row.command || !state.isCarried(row.item)) continue;
        state.itemLocation[row.item] = world::outOfPlay;
        state.score = row.points + state.score;
        console.printText("SCORE");
        console.printNumber(state.score);
        console.endLine();
        console.playMusic(row.music);
        return true;
    }
    return false;
}

}  // namespace

void depositRoom(console::Console& console, WorldState& state, presentation::LetterList& letters) {
    enterDepositRoom(console, state);
    for (;;) {
        state.command = console.readLine(">");
        if (state.command == "WIN") {
            if (state.score == 100) {
                console.printLine("YOU WIN!");
                presentation::runVictory(console, letters);
            }
            // Below 100 the line goes on through the other tests, which all leave it alone.
            console.printLine("NICE TRY WISE GUY.");
        }
        if (world::isWord(world::Word::Look, state.command)) {
            enterDepositRoom(console, state);
        } else if (world::isWord(world::Word::North, state.command)) {
            return;
        } else if (!deposit(console, state)) {
            commands::dispatchCommand(console, state);
        }
    }
}

}  // namespace endgame
