#include "world/world_state.h"

#include "console/console.h"
#include "world/room_table.h"

namespace world {

namespace {

struct ItemRow {
    std::string_view name;
    Location start;
};

// The items in ItemId order: name as commands and messages spell it, starting place.
constexpr std::array<ItemRow, 12> itemTable{{
    {"", outOfPlay},  // no item 0
    {"SEATBELT",    rooms::sisters},
    {"SWORD",       rooms::brothers},
    {"HOOK",        rooms::brothers},
    {"SHUTTLE",     rooms::yourRoom},
    {"GLASS",       rooms::yourRoom},
    {"AIRBAG",      rooms::bathroomShower},
    {"TOWEL",       rooms::closet},
    {"NUGGETS",     rooms::downstairs},
    {"BAR OF GOLD", rooms::downstairs},
    {"PIPE",        rooms::downstairs},
    {"DIAMOND",     rooms::downstairs},
}};

}  // namespace

std::string_view itemName(ItemId item) { return itemTable[static_cast<std::size_t>(item)].name; }

void startGame(console::Console& console, WorldState& state) {
    console.printLine("YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!");
    console.printLine("YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!");
    for (ItemId item = firstItem; item <= lastItem; ++item) {
        state.itemLocation[item] = itemTable[static_cast<std::size_t>(item)].start;
    }
}

}  // namespace world
