#include <array>
#include <string_view>

#include "commands/commands.h"
#include "console/console.h"
#include "world/room_table.h"

namespace commands {

namespace {

using world::WorldState;
namespace items = world::items;
namespace rooms = world::rooms;

bool seatbeltIsWorn(const WorldState& s) { return s.seatbeltWorn == 1; }
bool swordIsOnShuttle(const WorldState& s) { return s.swordOnShuttle == 1; }
bool milkIsInCarriedTowel(const WorldState& s) { return s.isCarried(items::towel) && s.milkInTowel == 1; }

void seatbeltFalls(WorldState& s) {
    s.itemLocation[items::seatbelt] = s.currentRoom;
    s.seatbeltWorn = 0;
}
void swordFalls(WorldState& s) {
    s.itemLocation[items::sword] = s.currentRoom;
    s.swordOnShuttle = 0;
}
void milkDrips(WorldState& s) {
    s.milkInTowel = 0;
    s.itemLocation[items::glass] = s.currentRoom;
}

struct RemoveRow {
    std::string_view command;
    bool (*holds)(const WorldState&);
    std::string_view message;
    void (*effect)(WorldState&);
};

// Removals, tried in order; the first whose line and condition hold prints, then acts.
//        command            condition             message                                                effect
constexpr std::array<RemoveRow, 3> removeRows{{
    {"REMOVE SEATBELT", seatbeltIsWorn,       "IT FALLS TO THE FLOOR.",                              seatbeltFalls},
    {"REMOVE SWORD",    swordIsOnShuttle,     "IT FALLS OFF THE SHUTTLE.",                           swordFalls},
    {"REMOVE MILK",     milkIsInCarriedTowel, "THE MILK DRIPS FROM THE TOWEL AND ON TO THE FLOOR.", milkDrips},
}};

}  // namespace

void removeItem(console::Console& console, WorldState& state) {
    for (const RemoveRow& row : removeRows) {
        if (state.command == row.command && row.holds(state)) {
            console.printLine(row.message);
            row.effect(state);
            return;
        }
    }
    console.printLine("YOU CAN'T REMOVE THAT.");
}

bool wearSeatbelt(console::Console& console, WorldState& state) {
    // The worn flag is not tested: a worn seatbelt is no longer carried.
    if (state.command != "WEAR SEATBELT" || !state.isCarried(items::shuttle) ||
        !state.isCarried(items::seatbelt)) {
        return false;
    }
    console.printLine("NICE OF YOU TO BE SAFE ON YOUR RIDE IN THE SHUTTLE.");
    state.seatbeltWorn = 1;
    state.itemLocation[items::seatbelt] = world::outOfPlay;
    return true;
}

bool putSwordOnShuttle(console::Console& console, WorldState& state) {
    if (state.command != "PUT SWORD ON SHUTTLE" || !state.isCarried(items::shuttle) ||
        !state.isCarried(items::sword)) {
        return false;
    }
    console.printLine("THE SWORD ATTACHES NICELY TO THE FRONT OF YOUR SHUTTLE.");
    state.swordOnShuttle = 1;
    state.itemLocation[items::sword] = world::outOfPlay;
    return true;
}

bool gasShuttle(console::Console& console, WorldState& state) {
    if (state.command != "GAS SHUTTLE" || state.shuttleGassed != 0 || !state.isCarried(items::shuttle)) {
        return false;
    }
    console.printLine("IT'S ALL GASED UP!");  // "GASED" is the game's own spelling
    state.shuttleGassed = 1;
    return true;
}

}  // namespace commands
