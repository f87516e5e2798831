#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "session/session.h"

// The server's tools, one table: each row's input schema is both what tools/list shows and
// what tools/call holds the arguments to.
namespace mcp {

// How many named save slots one server holds at most.
inline constexpr std::size_t maxSlots = 64;

// What the tools act on: the game being played and the games saved in named slots.
struct Games {
    session::Session current{{.skipTitle = true}};
    std::map<std::string, std::string, std::less<>> slots;
};

namespace tools {

using json = nlohmann::json;

// The result of tools/list.
json list();

// The result of tools/call for its params. An unknown tool, or arguments its input schema
// does not take, throw jsonrpc::Error and change nothing; what the game refuses is a result
// marked as an error.
json call(Games& games, const json& params);

}  // namespace tools

}  // namespace mcp
