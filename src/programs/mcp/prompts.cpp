#include "programs/mcp/prompts.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "programs/mcp/json_rpc.h"

namespace mcp::prompts {

namespace {

using jsonrpc::inQuotes;

// What a player learns the hard way, said to an agent before it plays. Each rule was tried on
// the game; the quoted texts are the game's own, misspellings and all.
constexpr std::string_view rules =
    R"(You are playing QUOBB VELDRAKE, a text adventure. You know there is gold somewhere in the house. Walk the rooms upstairs, gather what you need, prepare the shuttle, ride it down the stairs, feed the valuables into the machine and type WIN at 100 points.

Play with the play tool, one command line a call. After each line you get what the game wrote and its status: score, max_score, moves, room, inventory, items_here, done, won and, once done, exit_status.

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
- A badly prepared ride down the stairs ends the game in a death: done becomes true while won stays false. Save to a slot before you ride (the save and restore tools), and reset to start again.)";

struct Prompt {
    std::string_view name;
    std::string_view title;
    std::string_view description;
    std::string_view text;  // handed to the model as one user message
};

// The prompts, in the order prompts/list gives them. None takes an argument.
constexpr std::array table{
    Prompt{"how_to_play", "How to play QUOBB VELDRAKE",
           "The rules of the game's input and of winning, for an agent about to play: upper case, one blank between "
           "words, no trailing blank, unknown lines answered by nothing, EXAMINE for things carried, rooms that list "
           "no exits, WIN at 100.",
           rules},
};

}  // namespace

json list() {
    json listed = json::array();
    for (const Prompt& prompt : table) {
        listed.push_back({{"name", prompt.name},
                          {"title", prompt.title},
                          {"description", prompt.description},
                          {"arguments", json::array()}});
    }
    return {{"prompts", std::move(listed)}};
}

json get(const json& params) {
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) {
        throw jsonrpc::Error{jsonrpc::invalidParams, "Invalid params: prompts/get needs the prompt's name as a string"};
    }
    const auto prompt = std::find_if(
        table.begin(), table.end(), [&](const Prompt& row) { return row.name == name->get_ref<const std::string&>(); });
    if (prompt == table.end()) {
        throw jsonrpc::Error{jsonrpc::invalidParams, "Unknown prompt: " + inQuotes(name->get<std::string>())};
    }
    const auto arguments = params.find("arguments");
    if (arguments != params.end() && !arguments->is_null()) {
        if (!arguments->is_object()) {
            throw jsonrpc::Error{jsonrpc::invalidParams, "Invalid params: the arguments of " +
                                                             std::string(prompt->name) + " must be an object, not " +
                                                             jsonrpc::typeOf(*arguments)};
        }
        if (!arguments->empty()) {
            throw jsonrpc::Error{jsonrpc::invalidParams, "Invalid params: " + std::string(prompt->name) +
                                                             " takes no argument " +
                                                             inQuotes(arguments->begin().key()) + " (it takes none)"};
        }
    }
    return {{"description", prompt->description},
            {"messages", {{{"role", "user"}, {"content", {{"type", "text"}, {"text", prompt->text}}}}}}};
}

}  // namespace mcp::prompts
