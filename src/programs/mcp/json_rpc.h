#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON-RPC 2.0 as the Model Context Protocol uses it: one message or a batch in, the answers
// out; requests by id, notifications never answered, errors by the standard's codes. It
// knows no method: an Endpoint answers those.
namespace programs::mcp::jsonrpc {

using json = nlohmann::json;

// The standard's error codes.
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603;

// A request refused: answered with a JSON-RPC error of this code and message.
struct Error {
    int code;
    std::string message;
};

// How deep a message may nest: far deeper than any message of the protocol, and a megabyte
// of brackets is not half a million values to build.
inline constexpr int maxDepth = 64;

// The methods behind the messages.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    // The result of one request, whose params are an object; throws Error to refuse it.
    virtual json request(const std::string& method, const json& params) = 0;
    // Why a batch is not taken now; nothing when it is.
    virtual std::optional<std::string> batchRefusal() const = 0;
};

// The answer to one message (a line without its newline) as one line of JSON, or nothing for
// a notification, a response, a blank line, or a batch of those. Never throws.
std::optional<std::string> answer(Endpoint& endpoint, std::string_view message);

// An error answer with no id, for a message refused before it could be read.
std::string errorLine(int code, std::string_view message);

// One line of JSON; bytes that are not UTF-8 (only ever in a message quoting the client) are
// replaced rather than refused.
std::string dumpLine(const json& message);
// `text` as a JSON string, quotes and escapes included, for messages that name a value.
std::string inQuotes(std::string_view text);
// "a string", "an object", "null": a value's type as a message names it.
std::string typeOf(const json& value);

}  // namespace programs::mcp::jsonrpc
