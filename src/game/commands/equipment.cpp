#include <algorithm>
#include <array>
#include <string_view>

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "console/console.h"
#include "game/world/world_state.h"

namespace game::commands {

namespace {

using world::WorldState;
namespace items = world::items;

bool seatbeltIsWorn(const WorldState& s) { return s.seatbeltWorn == 1; }
bool swordIsOnShuttle(const WorldState& s) { return s.swordOnShuttle == 1; }
bool milkIsInCarriedTowel(const WorldState& s) { return s.isCarried(items::towel) && s.milkInTowel == 1; }
// The worn flag is not tested: a worn seatbelt is no longer carried.
bool shuttleAndSeatbeltCarried(const WorldState& s) {
    return s.isCarried(items::shuttle) && s.isCarried(items::seatbelt);
}
bool shuttleAndSwordCarried(const WorldState& s) { return s.isCarried(items::shuttle) && s.isCarried(items::sword); }
bool shuttleCarriedWithoutGas(const WorldState& s) { return s.shuttleGassed == 0 && s.isCarried(items::shuttle); }

void seatbeltFalls(WorldState& s) {
    s.itemLocation[items::seatbelt] = s.here();
    s.seatbeltWorn = 0;
}
void swordFalls(WorldState& s) {
    s.itemLocation[items::sword] = s.here();
    s.swordOnShuttle = 0;
}
void milkDrips(WorldState& s) {
    s.milkInTowel = 0;
    s.itemLocation[items::glass] = s.here();
}
void seatbeltWorn(WorldState& s) {
    s.seatbeltWorn = 1;
    s.itemLocation[items::seatbelt] = world::outOfPlay;
}
void swordAttached(WorldState& s) {
    s.swordOnShuttle = 1;
    s.itemLocation[items::sword] = world::outOfPlay;
}
void shuttleGassed(WorldState& s) { s.shuttleGassed = 1; }

// A whole line that, with its condition met, prints its message and then acts.
struct EquipmentRow {
    std::string_view command;
    bool (*holds)(const WorldState&);
    std::string_view message;
    void (*effect)(WorldState&);
};

// Removals, tried in order; the first whose line and condition hold is taken.
//   command             condition             message                                               effect
constexpr std::array<EquipmentRow, 3> removeRows{{
    {"REMOVE SEATBELT", seatbeltIsWorn, "IT FALLS TO THE FLOOR.", seatbeltFalls},
    {"REMOVE SWORD", swordIsOnShuttle, "IT FALLS OFF THE SHUTTLE.", swordFalls},
    {"REMOVE MILK", milkIsInCarriedTowel, "THE MILK DRIPS FROM THE TOWEL AND ON TO THE FLOOR.", milkDrips},
}};

// The lines that equip the shuttle, each tried alone by the command named after it.
//                                  command                 condition                  message                                                    effect
constexpr EquipmentRow wearingRow{"WEAR SEATBELT", shuttleAndSeatbeltCarried,
                                  "NICE OF YOU TO BE SAFE ON YOUR RIDE IN THE SHUTTLE.", seatbeltWorn};
constexpr EquipmentRow attachingRow{"PUT SWORD ON SHUTTLE", shuttleAndSwordCarried,
                                    "THE SWORD ATTACHES NICELY TO THE FRONT OF YOUR SHUTTLE.", swordAttached};
constexpr EquipmentRow gassingRow{"GAS SHUTTLE", shuttleCarriedWithoutGas, "IT'S ALL GASED UP!", shuttleGassed};
// "GASED" is the game's own spelling.

// Each line is its verb's, so what --help lists is what these test.
static_assert(isPhraseOf(wearingRow.command, verbs::wear) && isPhraseOf(attachingRow.command, verbs::put) &&
              isPhraseOf(gassingRow.command, verbs::gas));
// A loop, not std::ranges::all_of: the page's standard library has no ranges algorithms.
constexpr bool removalsAreRemoves() {
    for (const EquipmentRow& row : removeRows) {
        if (!isPhraseOf(row.command, verbs::remove)) return false;
    }
    return true;
}
static_assert(removalsAreRemoves());

bool tryRow(const EquipmentRow& row, console::Console& console, WorldState& state) {
    if (state.command != row.command || !row.holds(state)) return false;
    console.printLine(row.message);
    row.effect(state);
    return true;
}

}  // namespace

void removeItem(console::Console& console, WorldState& state) {
    for (const EquipmentRow& row : removeRows) {
        if (tryRow(row, console, state)) return;
    }
    console.printLine("YOU CAN'T REMOVE THAT.");
}

bool wearSeatbelt(console::Console& console, WorldState& state) { return tryRow(wearingRow, console, state); }
bool putSwordOnShuttle(console::Console& console, WorldState& state) { return tryRow(attachingRow, console, state); }
bool gasShuttle(console::Console& console, WorldState& state) { return tryRow(gassingRow, console, state); }

std::vector<std::string_view> equipmentPhrases() {
    std::vector<std::string_view> phrases;
    phrases.reserve(removeRows.size() + 3);
    for (const EquipmentRow& row : removeRows) phrases.push_back(row.command);
    for (const EquipmentRow* row : {&wearingRow, &attachingRow, &gassingRow}) phrases.push_back(row->command);
    return phrases;
}

}  // namespace game::commands
