#include "programs/mcp/protocol.h"

#include <algorithm>
#include <cstdint>

#include "programs/mcp/prompts.h"

namespace programs::mcp {

namespace {

using jsonrpc::json;

enum class Method : std::uint8_t { Initialize, Ping, ToolsList, ToolsCall, PromptsList, PromptsGet };

struct MethodRow {
    std::string_view name;
    bool beforeInitialize;  // may be called before initialize
    Method method;
};

// The methods this server answers; any other request gets "method not found".
//                                            name            before  method
constexpr std::array methods{
    MethodRow{"initialize", true, Method::Initialize},     MethodRow{"ping", true, Method::Ping},
    MethodRow{"tools/list", false, Method::ToolsList},     MethodRow{"tools/call", false, Method::ToolsCall},
    MethodRow{"prompts/list", false, Method::PromptsList}, MethodRow{"prompts/get", false, Method::PromptsGet}};

}  // namespace

Protocol::Protocol(std::string_view version, Games& games) : version_(version), games_(games) {}

json Protocol::request(const std::string& name, const json& params) {
    const auto row =
        std::find_if(methods.begin(), methods.end(), [&](const MethodRow& known) { return known.name == name; });
    if (row == methods.end())
        throw jsonrpc::Error{jsonrpc::methodNotFound, "Method not found: " + jsonrpc::inQuotes(name)};
    if (!row->beforeInitialize && protocolVersion_.empty()) {
        throw jsonrpc::Error{jsonrpc::invalidRequest, "Invalid Request: initialize comes first"};
    }
    switch (row->method) {
        case Method::Initialize: return initialize(params);
        case Method::Ping: return json::object();
        case Method::ToolsList: return tools::list();
        case Method::ToolsCall: return tools::call(games_, params);
        case Method::PromptsList: return prompts::list();
        case Method::PromptsGet: return prompts::get(params);
    }
    throw jsonrpc::Error{jsonrpc::internalError, "Internal error: a method without a handler"};
}

json Protocol::initialize(const json& params) {
    if (!protocolVersion_.empty())
        throw jsonrpc::Error{jsonrpc::invalidRequest, "Invalid Request: already initialized"};
    const auto asked = params.find("protocolVersion");
    if (asked == params.end() || !asked->is_string()) {
        throw jsonrpc::Error{jsonrpc::invalidParams,
                             "Invalid params: initialize needs the client's protocolVersion as a string"};
    }
    const auto known = std::find(protocolVersions.begin(), protocolVersions.end(), asked->get<std::string>());
    protocolVersion_ = std::string(known == protocolVersions.end() ? protocolVersions.front() : *known);
    return {{"protocolVersion", protocolVersion_},
            {"capabilities", {{"tools", {{"listChanged", false}}}, {"prompts", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "quobb"}, {"title", "QUOBB VELDRAKE"}, {"version", version_}}},
            {"instructions",
             "A text adventure. There is gold somewhere in the house: walk the rooms, gather what you need, "
             "prepare the shuttle, ride it down the stairs, feed the valuables into the machine and type WIN "
             "at 100 points. Play with the play tool, one upper-case command at a time; the prompt how_to_play "
             "gives the rules of the game's input. Every tool takes an optional game name, to play several "
             "games at once."}};
}

// Batches are part of the protocol's 2025-03-26 version alone (and plain JSON-RPC before it).
std::optional<std::string> Protocol::batchRefusal() const {
    if (protocolVersion_ == "2025-03-26" || protocolVersion_ == "2024-11-05") return std::nullopt;
    if (protocolVersion_.empty()) return "no batch before initialize";
    return "protocol version " + protocolVersion_ + " has no batches";
}

}  // namespace programs::mcp
