#pragma once

// What a program needs to know to play the game, in one table: the score that wins, the
// verbs a player types, every line worth trying and the line that wins. The session, the
// Python module, the MCP server and --help all read it here.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/world/world_state.h"

namespace game {

// The score at which WIN wins.
inline constexpr int maxScore = world::winningScore;

// One verb as --help lists it.
struct VerbRow {
    std::string_view spelled;
    std::string_view help;
};

// What a player types at the prompt, in the order --help lists it.
//   spelled         help
inline constexpr std::array<VerbRow, 12> verbRows{{
    {"N S E W U D", "go that way (NORTH, SOUTH, EAST, WEST, UP, DOWN too)"},
    {"L  LOOK", "show the room and what lies in it again"},
    {"TAKE x", "pick up the thing named x, as the room names it"},
    {"DROP x", "put down something you carry"},
    {"EXAMINE x", "look closely at something you carry"},
    {"INV", "list what you carry"},
    {"PUT x ON y", "fix one thing you carry onto another"},
    {"WEAR x", "put something on"},
    {"REMOVE x", "take something off, or off what it is on"},
    {"GAS x", "fill something up, where there is gas to be had"},
    {"DEPOSIT x", "feed a valuable into the machine, downstairs"},
    {"WIN", "claim your win, once the machine says 100 points"},
}};

// Every line a search need try: the six directions, INV, each item verb with each item,
// the equipment's set phrases and WIN, in that order; LOOK, which only shows the room again,
// is not among them. Made once, for the program's life.
const std::vector<std::string>& candidateActions();

// A line of commands that wins from the first prompt, one command each; the same whether
// the title was shown or skipped. Made at build time from the winning game's golden keys,
// so that what a program is told wins is what the golden test plays.
std::span<const std::string_view> walkthrough();

}  // namespace game
