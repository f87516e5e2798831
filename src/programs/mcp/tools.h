#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "session/session.h"
#include "session/status_fields.h"

// The server's tools, one table: each row's input schema is both what tools/list shows and
// what tools/call holds the arguments to.
namespace programs::mcp {

// How many named save slots one server holds at most.
inline constexpr std::size_t maxSlots = 64;
// How many games one server plays at once at most, the default game among them: each is a
// whole session, and a client that names a new game in every call must not make them pile up.
inline constexpr std::size_t maxGames = 16;

// What the tools act on: the games being played and the games saved in named slots, which
// every game shares (a slot saved in one game can be restored into another).
struct Games {
    // The game a call plays when it names none: the one a client that knows no names plays.
    session::Session defaultGame{{.skipTitle = true}};
    // The games started by name, by reset or restore with a new name.
    std::map<std::string, session::Session, std::less<>> named;
    std::map<std::string, std::string, std::less<>> slots;
};

namespace tools {

using json = nlohmann::json;

// A result's status, one key for each of `fields` (the status table's by default), and the
// output schema of every tool that answers with it: the same fields.
json statusJson(const session::StepResult& result,
                std::span<const session::StatusField> fields = session::statusFields);
json statusSchema(std::span<const session::StatusField> fields = session::statusFields);

// The result of tools/list.
json list();

// The result of tools/call for its params. An unknown tool, or a call that is no call (no
// name, arguments that are no object), throws jsonrpc::Error; arguments that the tool's
// input schema does not take, and what the game refuses, are a result marked as an error
// whose text says what to do, and change nothing.
json call(Games& games, const json& params);

}  // namespace tools

}  // namespace programs::mcp
