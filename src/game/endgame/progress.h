#pragma once

// The steps on the way to a win that the game itself checks, each written once: what the
// ride down the stairs tests (each item it needs, carried or put in place, and each
// preparation of the shuttle), the ride survived, and each deposit. A program's progress
// reward and its status's progress list are made of this table alone.

#include <array>
#include <cstdint>
#include <string_view>

#include "game/world/world_state.h"

namespace endgame {

// What part of the game a step belongs to.
enum class Stage : std::uint8_t {
    Ride,     // a condition of the safe ride: all of them hold, with the seatbelt off, or the ride kills
    Landing,  // the ride survived
    Deposit,  // a valuable fed into the machine
};

struct ProgressRow {
    std::string_view name;  // as programs name it
    Stage stage;
    bool (*reached)(const world::WorldState&);
    std::string_view description;
};

namespace progress_checks {
using world::WorldState;
namespace items = world::items;
// The ride's conditions stay reached once it has been survived: the gas is used up then, and
// what was carried down may be put down.
constexpr bool landed(const WorldState& s) { return s.hasDescended == 1; }
inline bool carriedForRide(const WorldState& s, world::ItemId item) { return landed(s) || s.isCarried(item); }
// A valuable leaves play only into the machine.
inline bool deposited(const WorldState& s, world::ItemId item) { return s.itemLocation[item] == world::outOfPlay; }
}  // namespace progress_checks

// clang-format off
// In the order the walkthrough reaches them. A row holds or not by the world alone, so a
// saved state carries its progress and a step that undoes one (the hook dropped) loses it.
//   name                      stage            reached
inline constexpr std::array<ProgressRow, 13> progressTable{{
    {"shuttle_carried",       Stage::Ride,     [](const world::WorldState& s) { return progress_checks::carriedForRide(s, world::items::shuttle); },
     "The shuttle is carried: the ride is refused without it."},
    {"glass_carried",         Stage::Ride,     [](const world::WorldState& s) { return progress_checks::carriedForRide(s, world::items::glass) || s.milkOnStairs == 1; },
     "The glass of milk is carried, or already spilled on the stairs."},
    {"milk_on_stairs",        Stage::Ride,     [](const world::WorldState& s) { return progress_checks::landed(s) || s.milkOnStairs == 1; },
     "The milk is spilled on the stairs (the glass dropped at the top of the stairs)."},
    {"sword_carried",         Stage::Ride,     [](const world::WorldState& s) { return progress_checks::carriedForRide(s, world::items::sword) || s.swordOnShuttle == 1; },
     "The sword is carried, or already on the shuttle."},
    {"hook_carried",          Stage::Ride,     [](const world::WorldState& s) { return progress_checks::carriedForRide(s, world::items::hook); },
     "The hook is carried."},
    {"sword_on_shuttle",      Stage::Ride,     [](const world::WorldState& s) { return progress_checks::landed(s) || s.swordOnShuttle == 1; },
     "The sword is put on the shuttle."},
    {"shuttle_gassed",        Stage::Ride,     [](const world::WorldState& s) { return progress_checks::landed(s) || s.shuttleGassed == 1; },
     "The shuttle has gas in it (GAS SHUTTLE in the bathroom)."},
    {"airbag_carried",        Stage::Ride,     [](const world::WorldState& s) { return progress_checks::carriedForRide(s, world::items::airbag); },
     "The airbag is carried."},
    {"ride_survived",         Stage::Landing,  [](const world::WorldState& s) { return progress_checks::landed(s); },
     "The ride down the stairs was survived: the player is downstairs."},
    {"deposited_bar_of_gold", Stage::Deposit,  [](const world::WorldState& s) { return progress_checks::deposited(s, world::items::barOfGold); },
     "The bar of gold is in the machine (20 points)."},
    {"deposited_nuggets",     Stage::Deposit,  [](const world::WorldState& s) { return progress_checks::deposited(s, world::items::nuggets); },
     "The nuggets are in the machine (50 points)."},
    {"deposited_pipe",        Stage::Deposit,  [](const world::WorldState& s) { return progress_checks::deposited(s, world::items::pipe); },
     "The pipe is in the machine (20 points)."},
    {"deposited_diamond",     Stage::Deposit,  [](const world::WorldState& s) { return progress_checks::deposited(s, world::items::diamond); },
     "The diamond is in the machine (10 points)."},
}};
// clang-format on

// The rows that hold, bit i for row i of the table.
using ProgressMask = std::uint16_t;
static_assert(progressTable.size() <= 16, "a progress mask holds every row");

inline ProgressMask progressOf(const world::WorldState& state) {
    ProgressMask mask = 0;
    for (std::size_t i = 0; i < progressTable.size(); ++i) {
        if (progressTable[i].reached(state)) mask |= static_cast<ProgressMask>(1u << i);
    }
    return mask;
}

}  // namespace endgame
