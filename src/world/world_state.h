#pragma once

#include <array>
#include <string>
#include <string_view>

namespace console {
class Console;
}

namespace world {

// Items are numbered 1 to 11, always handled in that order; 0 is never used.
using ItemId = int;
constexpr ItemId firstItem = 1;
constexpr ItemId lastItem = 11;

// The upper-case key that names a room in `currentRoom` and in item locations.
using RoomKey = std::string_view;

// Where an item is: a room key (lying there), "I" (carried) or "" (out of play).
// Every value is one of these constants, so a view of it is enough.
using Location = std::string_view;
constexpr Location carried = "I";
constexpr Location outOfPlay = "";

// A flag holds 0 or 1 and is tested against exactly 0 or exactly 1.
using Flag = float;

// All mutable game state, created once and never reset.
struct WorldState {
    std::array<Location, 12> itemLocation{};
    RoomKey currentRoom = "";
    std::string command;
    float score = 0;
    Flag seatbeltWorn = 0;
    Flag swordOnShuttle = 0;
    Flag milkOnStairs = 0;
    Flag hasDescended = 0;
    Flag shuttleGassed = 0;
    Flag milkInTowel = 0;

    bool isCarried(ItemId item) const { return itemLocation[item] == carried; }
    bool liesHere(ItemId item) const { return itemLocation[item] == currentRoom; }
};

// The item numbers, named.
namespace items {
constexpr ItemId seatbelt = 1;
constexpr ItemId sword = 2;
constexpr ItemId hook = 3;
constexpr ItemId shuttle = 4;
constexpr ItemId glass = 5;
constexpr ItemId airbag = 6;
constexpr ItemId towel = 7;
constexpr ItemId nuggets = 8;
constexpr ItemId barOfGold = 9;
constexpr ItemId pipe = 10;
constexpr ItemId diamond = 11;
}  // namespace items

// The name by which commands and messages spell an item.
std::string_view itemName(ItemId item);

// Prints the two opening lines and puts the eleven items in their starting places.
void startGame(console::Console& console, WorldState& state);

}  // namespace world
