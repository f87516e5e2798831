#pragma once

#include <string_view>
#include <vector>

#include "game/world/world_state.h"

namespace console {
class Console;
}

namespace game::commands {

// Every line that a room's own tests left: routed by its first word, otherwise ignored
// without a word.
void dispatchCommand(console::Console& console, world::WorldState& state);

// One line for each item lying in the current room, in item order; nothing if none.
void listItemsHere(console::Console& console, const world::WorldState& state);
// "YOU ARE CARRYING:" and a line per carried item.
void showInventory(console::Console& console, world::WorldState& state);
// The text of a carried item for its examine phrase; false (and silent) otherwise.
bool examineItem(console::Console& console, world::WorldState& state);

// Handle every line beginning with "TAKE" / "DROP"; each prints its own refusal.
void takeItem(console::Console& console, world::WorldState& state);
void dropItem(console::Console& console, world::WorldState& state);

// Handles every line beginning with "REMOVE"; always prints one line.
void removeItem(console::Console& console, world::WorldState& state);
// Each accepts only its exact line with its conditions met; false means nothing happened.
bool wearSeatbelt(console::Console& console, world::WorldState& state);
bool putSwordOnShuttle(console::Console& console, world::WorldState& state);
bool gasShuttle(console::Console& console, world::WorldState& state);

// The whole lines the equipment commands act on ("WEAR SEATBELT" and the rest), in table
// order: for programs that look for what can be typed.
std::vector<std::string_view> equipmentPhrases();

// True when `command` is `verb`, one blank and the item's name.
bool isItemPhrase(std::string_view command, std::string_view verb, world::ItemId item);

}  // namespace game::commands
