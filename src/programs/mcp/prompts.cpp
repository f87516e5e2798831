#include "programs/mcp/prompts.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "game/loop/facts.h"
#include "programs/mcp/json_rpc.h"

namespace programs::mcp::prompts {

namespace {

using jsonrpc::inQuotes;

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
           game::howToPlay},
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

}  // namespace programs::mcp::prompts
