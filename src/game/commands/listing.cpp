#include <array>
#include <string_view>

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "console/console.h"

namespace game::commands {

namespace {

using world::ItemId;

// The shuttle's inventory line while it has gas in it.
constexpr std::string_view gassedShuttleLine = "YOUR SHUTTLE HAS GAS IN IT!";

}  // namespace

void listItemsHere(console::Console& console, const world::WorldState& state) {
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (state.liesHere(item)) console.printLine(world::itemInfo(item).hereLine);
    }
}

void showInventory(console::Console& console, world::WorldState& state) {
    console.printLine("YOU ARE CARRYING:");
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (!state.isCarried(item)) continue;
        const bool gassed = item == world::items::shuttle && state.shuttleGassed == 1;
        console.printLine(gassed ? gassedShuttleLine : world::itemInfo(item).carriedLine);
    }
}

bool examineItem(console::Console& console, world::WorldState& state) {
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (isItemPhrase(state.command, verbs::examine.word, item) && state.isCarried(item)) {
            console.printLine(world::itemInfo(item).examineText);
            return true;
        }
    }
    return false;
}

}  // namespace game::commands
