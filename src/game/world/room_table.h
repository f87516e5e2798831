#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/world/world_state.h"

namespace game::world {

// The words a room tests for; each is accepted in exactly two spellings.
enum class Word : std::uint8_t { None, North, South, East, West, Up, Down, Look };

struct Spelling {
    Word word;
    std::string_view shortForm;
    std::string_view longForm;
};

// clang-format off
// Every direction, and looking, in its two accepted spellings: the directions first, in the
// order --help lists them.
inline constexpr std::array<Spelling, 7> wordSpellings{{
    {Word::North, "N", "NORTH"},
    {Word::South, "S", "SOUTH"},
    {Word::East,  "E", "EAST"},
    {Word::West,  "W", "WEST"},
    {Word::Up,    "U", "UP"},
    {Word::Down,  "D", "DOWN"},
    {Word::Look,  "L", "LOOK"},
}};
// clang-format on

// The word whose spelling `command` is, byte for byte; None if it is none of them.
Word wordOf(std::string_view command);
// True when `command` is one of the word's two spellings.
inline bool isWord(Word word, std::string_view command) { return word != Word::None && wordOf(command) == word; }

// Where a direction word leads from a room.
enum class Leads : std::uint8_t {
    Nowhere,      // no exit that way: the line goes on to the dispatcher
    ToRoom,       // an exit
    Descent,      // the ride down the stairs
    DepositRoom,  // the deposit room, with its own prompt loop
};
struct Way {
    Leads leads;
    RoomId to;  // the room entered next: through the exit, after a safe ride, back from the deposit room
};

// A command of another part that a room tries on every line before its words.
enum class Hook : std::uint8_t {
    None,
    GasShuttle,  // "GAS SHUTTLE": the bathroom's; a line it accepts is taken
};

struct Room {
    RoomId id;
    RoomKey key;
    std::string_view title;        // the first banner line
    std::string_view description;  // "" if none
    bool gapBeforeDescription;     // an empty line between title and description
    Hook hook;
    Way north, south, east, west, up, down;
    // "L" and "LOOK" show every room again.

    // Where `word` leads from here; Nowhere for look and for no word at all.
    constexpr Way way(Word word) const {
        switch (word) {
            case Word::North: return north;
            case Word::South: return south;
            case Word::East: return east;
            case Word::West: return west;
            case Word::Up: return up;
            case Word::Down: return down;
            case Word::Look:
            case Word::None: break;
        }
        return {Leads::Nowhere, id};
    }
};

// The row of `room` in the room table. Every RoomId has its row, so this never fails.
const Room& roomById(RoomId room);
// The text of a room's key.
inline RoomKey roomKey(RoomId room) { return roomById(room).key; }

}  // namespace game::world
