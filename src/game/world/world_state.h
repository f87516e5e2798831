#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace console {
class StateReader;
class StateWriter;
}  // namespace console

namespace game::world {

// Items are numbered 1 to 11, always handled in that order; 0 is never used.
using ItemId = int;
constexpr ItemId firstItem = 1;
constexpr ItemId lastItem = 11;

// The eleven rooms of the house, in the order of the room table. A room is named by one of
// these and nothing else, so a room that is not in the table cannot be named.
enum class RoomId : std::uint8_t {
    yourRoom,
    topOfStairs,
    sisters,
    hallBrothIntersect,
    brothers,
    cbIntersect,
    closet,
    bathroom,
    bathroomShower,
    downstairs,
    deposit,
};
constexpr std::size_t roomCount = 11;

namespace rooms {
using enum RoomId;
}  // namespace rooms

// The upper-case text of a room's key, such as "TOP OF STAIRS"; not the banner on screen.
using RoomKey = std::string_view;

// Where an item is: lying in a room, carried ("I") or out of play ("").
class Location {
public:
    // Out of play, as every entry stands when the state is created.
    constexpr Location() = default;
    // Lying in `room`; implicit, since a room is the place an item most often is.
    constexpr Location(RoomId room) : code_(static_cast<std::uint8_t>(room)) {}
    static constexpr Location inInventory() { return Location(carriedCode); }
    // The Location a saved state's byte stands for; throws console::StateError for none.
    static Location fromCode(std::uint8_t code);
    // The byte a saved state holds for it: the room's number, or 0xFE carried, 0xFF out of play.
    constexpr std::uint8_t code() const { return code_; }

    // The room it lies in; none when carried or out of play.
    constexpr std::optional<RoomId> room() const {
        if (code_ >= roomCount) return std::nullopt;
        return static_cast<RoomId>(code_);
    }
    friend constexpr bool operator==(Location, Location) = default;
    friend constexpr auto operator<=>(Location, Location) = default;

private:
    static constexpr std::uint8_t carriedCode = 0xFE;
    static constexpr std::uint8_t outOfPlayCode = 0xFF;
    explicit constexpr Location(std::uint8_t code) : code_(code) {}
    std::uint8_t code_ = outOfPlayCode;
};
inline constexpr Location carried = Location::inInventory();
inline constexpr Location outOfPlay{};

// The score the deposit machine counts up to, at which WIN wins.
inline constexpr int winningScore = 100;

// A flag holds 0 or 1 and is tested against exactly 0 or exactly 1.
using Flag = float;

// All mutable game state, created once and never reset.
struct WorldState {
    std::array<Location, 12> itemLocation{};
    std::optional<RoomId> currentRoom;  // none until the first room is entered
    std::string command;
    float score = 0;
    Flag seatbeltWorn = 0;
    Flag swordOnShuttle = 0;
    Flag milkOnStairs = 0;
    Flag hasDescended = 0;
    Flag shuttleGassed = 0;
    Flag milkInTowel = 0;

    // Where an item put down now lies: the current room (out of play before the first room,
    // as the empty key it stands for would be).
    Location here() const { return currentRoom ? Location(*currentRoom) : outOfPlay; }
    bool isCarried(ItemId item) const { return itemLocation[item] == carried; }
    bool liesHere(ItemId item) const { return itemLocation[item] == here(); }

    // Everything but the last command line, so that two states whose games go on alike write
    // the same bytes.
    void save(console::StateWriter& out) const;
    // Reads back what `save` wrote; throws console::StateError on bytes it never writes: a
    // place, a score or a flag the game never has (the score a whole number, 0 to 100; the
    // flags 0 or 1).
    void load(console::StateReader& in);
};

// The room a saved state's byte stands for; throws console::StateError for none.
RoomId roomFromCode(std::uint8_t code);

// Told the state after every command line the game has handled in full.
using StateObserver = std::function<void(const WorldState&)>;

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

// Everything the game knows of one item.
struct Item {
    std::string_view name;         // as commands and messages spell it
    Location start;                // where startGame puts it
    std::string_view hereLine;     // listed while it lies in the current room
    std::string_view carriedLine;  // listed in the inventory
    std::string_view examineText;  // for its examine phrase
};

// The row of `item` (1 to 11) in the item table.
const Item& itemInfo(ItemId item);
// The name by which commands and messages spell an item.
inline std::string_view itemName(ItemId item) { return itemInfo(item).name; }

}  // namespace game::world
