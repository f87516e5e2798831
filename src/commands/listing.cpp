#include <array>
#include <string_view>

#include "commands/commands.h"
#include "console/console.h"

namespace commands {

namespace {

using world::ItemId;

struct ListingRow {
    std::string_view here;     // lying in the current room
    std::string_view carried;  // in the inventory
    std::string_view text;     // for its examine phrase
};

// One row per item, in ItemId order.
constexpr std::array<ListingRow, 12> listingTable{{
    {"", "", ""},  // no item 0
    {"THE SEATBELT IS HERE.",    "THE SEATBELT.",    "THIS BELT CAN BE WORN WHILE RIDING THE SHUTTLE DOWN THE STAIRS."},
    {"THE SWORD IS HERE.",       "THE SWORD.",       "THIS SWORD IS VERY SHARP! IT LOOKS LIKE IT CAN BE PUT ON A SHUTTLE."},
    {"THE HOOK IS HERE.",        "THE HOOK.",        "THIS HOOK IS SO SHARP IT LOOKS AS THOUGH IT COULD CATCH FLAMES TO PREVENT FIRE!"},
    {"THE SHUTTLE IS HERE.",     "THE SHUTTLE.",     "THIS SHUTTLE CAN BE ROAD DOWN STAIRS AND COULD HAVE A SWORD ATTACHED TO IT."},
    {"THE GLASS IS HERE.",       "THE GLASS.",       "THIS GLASS IS FULL OF FREEZING COLD MILK AND LOOKS LIKE IT COULD BE SLIPPERY!"},
    {"THE AIRBAG IS HERE.",      "THE AIRBAG.",      "THIS BAG WILL SAVE YOU FROM A RIDE DOWN STAIRS ON SOME FREEZING COLD MILK."},
    {"THE TOWEL IS HERE.",       "THE TOWEL.",       "THIS TOWEL CAN CONTAIN MILK FROM A FULL GLASS!"},
    {"THE NUGGETS ARE HERE.",    "THE NUGGETS.",     "PURELY MONEY,DEPOSIT THIS IN THE MACHINE FOR POINTS."},
    {"THE BAR OF GOLD IS HERE.", "THE BAR OF GOLD.", "PURELY MONEY,DEPOSIT THIS IN THE MACHINE FOR POINTS."},
    {"THE PIPE IS HERE.",        "THE PIPE.",        "A GOLDEN PIPE,YOUR PRIZE FOR KILLING THE MAN."},
    {"THE DIAMOND IS HERE.",     "THE DIAMOND.",     "AN AWESOME 3 POUND DIAMOND! THE SECRET TO THE SHUTTLE'S SPEED AND CONTROL!"},
}};

// The shuttle's inventory line while it has gas in it.
constexpr std::string_view gassedShuttleLine = "YOUR SHUTTLE HAS GAS IN IT!";

const ListingRow& row(ItemId item) { return listingTable[static_cast<std::size_t>(item)]; }

}  // namespace

void listItemsHere(console::Console& console, const world::WorldState& state) {
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (state.liesHere(item)) console.printLine(row(item).here);
    }
}

void showInventory(console::Console& console, world::WorldState& state) {
    console.printLine("YOU ARE CARRYING:");
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (!state.isCarried(item)) continue;
        const bool gassed = item == world::items::shuttle && state.shuttleGassed == 1;
        console.printLine(gassed ? gassedShuttleLine : row(item).carried);
    }
}

bool examineItem(console::Console& console, world::WorldState& state) {
    for (ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (isItemPhrase(state.command, "EXAMINE", item) && state.isCarried(item)) {
            console.printLine(row(item).text);
            return true;
        }
    }
    return false;
}

}  // namespace commands
