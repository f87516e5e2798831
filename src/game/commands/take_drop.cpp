#include <string_view>

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "console/console.h"
#include "game/world/room_table.h"

namespace game::commands {

namespace {

using world::ItemId;
using world::WorldState;
namespace rooms = world::rooms;
namespace items = world::items;

constexpr std::string_view taken = "TAKEN.";
constexpr std::string_view cannotTake = "YOU ALREADY HAVE IT OR IT'S NOT IN THIS ROOM.";
constexpr std::string_view dropped = "DROPPED.";
constexpr std::string_view cannotDrop = "YOU MIGHT BE ABLE TO DROP IT IF YOU HAD IT!";

// The glass dropped at the top of the stairs spills the milk, unless the towel holds it.
void afterGlassDropped(console::Console& console, WorldState& state) {
    if (state.itemLocation[items::glass] != rooms::topOfStairs || state.milkInTowel != 0) return;
    // "THE THE" is how the game has always said it.
    console.printLine("THE MILK TIPS OVER AND SPILLS ON THE THE STAIRS!");
    state.itemLocation[items::glass] = world::outOfPlay;
    state.milkOnStairs = 1;
    state.milkInTowel = 0;
}

// The towel dropped onto the spilled milk soaks it up and slides downstairs.
void afterTowelDropped(console::Console& console, WorldState& state) {
    if (state.itemLocation[items::towel] != rooms::topOfStairs || state.milkOnStairs != 1) return;
    console.printLine("THE TOWEL SLIDES DOWN THE STAIRS AND SOAKS UP THE MILK!");
    state.milkOnStairs = 0;
    state.milkInTowel = 1;
    state.itemLocation[items::towel] = rooms::downstairs;
}

}  // namespace

void takeItem(console::Console& console, WorldState& state) {
    // Rows in item order: the take phrase, with the item lying in the current room.
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (isItemPhrase(state.command, verbs::take.word, item) && state.liesHere(item)) {
            state.itemLocation[item] = world::carried;
            console.printLine(taken);
            return;
        }
    }
    console.printLine(cannotTake);
}

void dropItem(console::Console& console, WorldState& state) {
    // Rows in item order: the drop phrase, with the item carried. A glass or towel that is
    // not carried gets the same refusal as every other item.
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (isItemPhrase(state.command, verbs::drop.word, item) && state.isCarried(item)) {
            state.itemLocation[item] = state.here();
            console.printLine(dropped);
            if (item == items::glass) afterGlassDropped(console, state);
            if (item == items::towel) afterTowelDropped(console, state);
            return;
        }
    }
    console.printLine(cannotDrop);
}

}  // namespace game::commands
