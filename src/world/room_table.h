#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "world/world_state.h"

namespace world {

namespace rooms {
constexpr RoomKey yourRoom = "YOUR ROOM";
constexpr RoomKey topOfStairs = "TOP OF STAIRS";
constexpr RoomKey sisters = "YOUR SISTER'S";
constexpr RoomKey hallBrothIntersect = "HALL-BROTH INTERSECT";
constexpr RoomKey brothers = "YOUR BROTHER'S";
constexpr RoomKey cbIntersect = "C-B INTERSECT";
constexpr RoomKey closet = "CLOSET";
constexpr RoomKey bathroom = "BATHROOM";
constexpr RoomKey bathroomShower = "BATHROOM SHOWER";
constexpr RoomKey downstairs = "DOWNSTAIRS";
constexpr RoomKey deposit = "DEPOSIT";
}  // namespace rooms

// The words a room tests for; each is accepted in exactly two spellings.
enum class Word : std::uint8_t { None, North, South, East, West, Up, Down, Look };

// True when `command` is one of the word's two spellings, byte for byte.
bool isWord(Word word, std::string_view command);

// What a room's test leads to.
enum class Leads : std::uint8_t {
    ToRoom,         // enter the room named by `to`
    SameRoom,       // enter the same room again
    GasShuttle,     // the bathroom's "GAS SHUTTLE", tried on every line before the others
    Descent,        // the ride down the stairs
    DepositRoom,    // the deposit room with its own prompt loop
};

struct RoomTest {
    Word word;
    Leads leads;
    RoomKey to;
};

struct Room {
    RoomKey key;
    std::string_view title;        // the first banner line
    std::string_view description;  // "" if none
    bool gapBeforeDescription;     // an empty line between title and description
    std::array<RoomTest, 5> tests; // tried in order; unused slots have Word::None
};

// The rooms joined by the room loop (the deposit room runs its own loop).
const Room& roomByKey(RoomKey key);

}  // namespace world
