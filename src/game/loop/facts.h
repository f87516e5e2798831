#pragma once

// What a program needs to know to play the game, in one place: the score that wins, the
// rules, every line worth trying and the line that wins. The session, the Python module and
// the MCP server read it here; the verbs a player types, which --help lists, are the
// commands' own (game/commands/verbs.h).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/world/world_state.h"

namespace game {

// The score at which WIN wins.
inline constexpr int maxScore = world::winningScore;

// The rules an agent is told before it plays, the same whatever it plays through (the MCP
// server's prompt how_to_play, quobb.how_to_play()). Each rule was tried on the game; the
// quoted texts are the game's own, misspellings and all.
inline constexpr std::string_view howToPlay =
    R"(You are playing QUOBB VELDRAKE, a text adventure. You know there is gold somewhere in the house. Walk the rooms upstairs, gather what you need, prepare the shuttle, ride it down the stairs, feed the valuables into the machine and type WIN at 100 points.

Play one command line at a time. After each line you get what the game wrote and its status: score, max_score, moves, room, inventory, items_here, progress, done, won and, once done, exit_status. The progress lists the steps on the way to a win that are done so far.

The game reads its input strictly:
- Commands are upper case. The game folds no case: "look" is not LOOK.
- One blank between words. "TAKE  GLASS" with two blanks is not TAKE GLASS.
- A trailing blank changes a command: "N " is not N, and "LOOK " is not LOOK. Blanks before a command are dropped, and a comma ends the line.
- A line the game does not know gets an empty answer: nothing happens, and the prompt comes back. It still costs a move.

The commands: N S E W U D (or NORTH SOUTH EAST WEST UP DOWN), L or LOOK, INV, TAKE x, DROP x, EXAMINE x, PUT x ON y, WEAR x, REMOVE x, GAS x, DEPOSIT x, WIN. Name an item as the game does: THE GLASS IS HERE. means TAKE GLASS. Use TAKE: GET gets "THAT IS NOT A USABLE COMMAND;USE TAKE PLEASE!".

- EXAMINE is for things you carry. Examining something that lies in the room, or that you do not have, gets an empty answer.
- Rooms list no exits: try the directions. A wall answers N, S, E or W with "YOU BANG INTO THE WALL."; U or D where there is no way gets nothing.
- Not every command works everywhere or on everything, and a few things happen only in one room.
- You WIN by typing WIN at a score of 100, in the room where the machine takes the valuables. Below 100 the game says "NICE TRY WISE GUY.".
- A badly prepared ride down the stairs ends the game in a death: done becomes true while won stays false. Save the game before you ride, and reset to start again.)";

// What can be typed, in one line, from the commands' own tables: the directions' short
// spellings, L, then every verb --help lists as it is typed ("N S E W U D, L, INV, TAKE x,
// ..., WIN"), for a program's description of the game (the MCP server's play tool).
const std::string& commandSummary();

// Every line a search need try: the six directions, INV, each item verb with each item,
// the equipment's set phrases and WIN, in that order; LOOK, which only shows the room again,
// is not among them. Made once, for the program's life.
const std::vector<std::string>& candidateActions();

// A line of commands that wins from the first prompt, one command each; the same whether
// the title was shown or skipped. Made at build time from the winning game's golden keys,
// so that what a program is told wins is what the golden test plays.
std::span<const std::string_view> walkthrough();

}  // namespace game
