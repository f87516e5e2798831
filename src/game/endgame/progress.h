#pragma once

// The steps on the way to a win that the game itself checks, each written once: what the
// ride down the stairs tests (each item it needs, carried or put in place, and each
// preparation of the shuttle), the ride survived, and each deposit. A program's progress
// reward and its status's progress list are made of this table alone.

#include <array>
#include <cstdint>
#include <string_view>

#include "game/world/world_state.h"

namespace game::endgame {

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

// The tests of the rows, named as the rows read.
namespace progress_checks {
using world::WorldState;
namespace items = world::items;
// The ride's conditions stay reached once it has been survived: the gas is used up then, and
// what was carried down may be put down.
constexpr bool rideSurvived(const WorldState& s) { return s.hasDescended == 1; }
inline bool carriedForRide(const WorldState& s, world::ItemId item) { return rideSurvived(s) || s.isCarried(item); }
// A valuable leaves play only into the machine.
inline bool inMachine(const WorldState& s, world::ItemId item) { return s.itemLocation[item] == world::outOfPlay; }

inline bool shuttleCarried(const WorldState& s) { return carriedForRide(s, items::shuttle); }
inline bool glassCarriedOrSpilled(const WorldState& s) {
    return carriedForRide(s, items::glass) || s.milkOnStairs == 1;
}
inline bool milkOnStairs(const WorldState& s) { return rideSurvived(s) || s.milkOnStairs == 1; }
inline bool swordCarriedOrAttached(const WorldState& s) {
    return carriedForRide(s, items::sword) || s.swordOnShuttle == 1;
}
inline bool hookCarried(const WorldState& s) { return carriedForRide(s, items::hook); }
inline bool swordOnShuttle(const WorldState& s) { return rideSurvived(s) || s.swordOnShuttle == 1; }
inline bool shuttleGassed(const WorldState& s) { return rideSurvived(s) || s.shuttleGassed == 1; }
inline bool airbagCarried(const WorldState& s) { return carriedForRide(s, items::airbag); }
inline bool barOfGoldDeposited(const WorldState& s) { return inMachine(s, items::barOfGold); }
inline bool nuggetsDeposited(const WorldState& s) { return inMachine(s, items::nuggets); }
inline bool pipeDeposited(const WorldState& s) { return inMachine(s, items::pipe); }
inline bool diamondDeposited(const WorldState& s) { return inMachine(s, items::diamond); }
}  // namespace progress_checks

// clang-format off
// In the order the walkthrough reaches them. A row holds or not by the world alone, so a
// saved state carries its progress and a step that undoes one (the hook dropped) loses it.
//   name                      stage           reached                                  description
inline constexpr std::array<ProgressRow, 13> progressTable{{
    {"shuttle_carried",       Stage::Ride,    progress_checks::shuttleCarried,         "The shuttle is carried: the ride is refused without it."},
    {"glass_carried",         Stage::Ride,    progress_checks::glassCarriedOrSpilled,  "The glass of milk is carried, or already spilled on the stairs."},
    {"milk_on_stairs",        Stage::Ride,    progress_checks::milkOnStairs,           "The milk is spilled on the stairs (the glass dropped at the top of the stairs)."},
    {"sword_carried",         Stage::Ride,    progress_checks::swordCarriedOrAttached, "The sword is carried, or already on the shuttle."},
    {"hook_carried",          Stage::Ride,    progress_checks::hookCarried,            "The hook is carried."},
    {"sword_on_shuttle",      Stage::Ride,    progress_checks::swordOnShuttle,         "The sword is put on the shuttle."},
    {"shuttle_gassed",        Stage::Ride,    progress_checks::shuttleGassed,          "The shuttle has gas in it (GAS SHUTTLE in the bathroom)."},
    {"airbag_carried",        Stage::Ride,    progress_checks::airbagCarried,          "The airbag is carried."},
    {"ride_survived",         Stage::Landing, progress_checks::rideSurvived,           "The ride down the stairs was survived: the player is downstairs."},
    {"deposited_bar_of_gold", Stage::Deposit, progress_checks::barOfGoldDeposited,     "The bar of gold is in the machine (20 points)."},
    {"deposited_nuggets",     Stage::Deposit, progress_checks::nuggetsDeposited,       "The nuggets are in the machine (50 points)."},
    {"deposited_pipe",        Stage::Deposit, progress_checks::pipeDeposited,          "The pipe is in the machine (20 points)."},
    {"deposited_diamond",     Stage::Deposit, progress_checks::diamondDeposited,       "The diamond is in the machine (10 points)."},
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

}  // namespace game::endgame
