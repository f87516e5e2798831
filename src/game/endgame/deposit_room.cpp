#include <array>
#include <string_view>

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "console/console.h"
#include "game/endgame/endgame.h"
#include "game/presentation/presentation.h"
#include "game/world/room_table.h"

namespace game::endgame {

namespace {

using world::WorldState;
namespace items = world::items;
namespace music = presentation::music;

struct DepositRow {
    world::ItemId item;  // "DEPOSIT" and the item's name
    float points;
    std::string_view music;
};

// The machine's rows, tested in this order; each item can go in once.
//   item              points  music
constexpr std::array<DepositRow, 4> depositTable{{
    {items::barOfGold, 20, music::octavesOfB},
    {items::nuggets, 50, music::octavesOfA},
    {items::pipe, 20, music::octavesOfC},
    {items::diamond, 10, music::octavesOfD},
}};

bool deposit(console::Console& console, WorldState& state) {
    for (const DepositRow& row : depositTable) {
        if (!commands::isItemPhrase(state.command, commands::verbs::deposit.word, row.item) ||
            !state.isCarried(row.item))
            continue;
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

void enterDepositRoom(console::Console& console, WorldState& state) {
    console.printLine(world::roomById(world::rooms::deposit).title);
    state.currentRoom = world::rooms::deposit;
    commands::listItemsHere(console, state);
}

DepositResult depositLine(console::Console& console, WorldState& state) {
    if (state.command == commands::verbs::win.word) {
        if (state.score == world::winningScore) {
            console.printLine("YOU WIN!");
            return DepositResult::Won;
        }
        // Below 100 the line goes on through the other tests, which all leave it alone.
        console.printLine("NICE TRY WISE GUY.");
    }
    const world::Word word = world::wordOf(state.command);
    if (word == world::Word::Look) {
        enterDepositRoom(console, state);
    } else if (word == world::Word::North) {
        return DepositResult::North;
    } else if (!deposit(console, state)) {
        commands::dispatchCommand(console, state);
    }
    return DepositResult::Stay;
}

}  // namespace game::endgame
