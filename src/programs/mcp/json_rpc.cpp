#include "programs/mcp/json_rpc.h"

#include <exception>

namespace programs::mcp::jsonrpc {

namespace {

json errorResponse(const json& id, int code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// A parser's message can quote a whole megabyte of the client's text back: a little is enough.
std::string clipped(std::string text) {
    constexpr std::size_t most = 200;
    if (text.size() > most) text = text.substr(0, most) + "...";
    return text;
}

struct TooDeep {};

bool shallow(int depth, json::parse_event_t, json&) {
    if (depth > maxDepth) throw TooDeep{};
    return true;
}

// The answer to one message of a batch or alone; nothing for a notification or a response.
std::optional<json> answerOne(Endpoint& endpoint, const json& message) {
    if (!message.is_object())
        return errorResponse(nullptr, invalidRequest, "Invalid Request: a message must be a JSON object");
    const auto id = message.find("id");
    const auto method = message.find("method");
    // A response from the client: this server asks nothing, so there is nothing to match it with.
    if (method == message.end() && (message.contains("result") || message.contains("error"))) return std::nullopt;
    const bool request = id != message.end();
    const json answerId = request && (id->is_string() || id->is_number_integer()) ? *id : json(nullptr);
    // What is no request at all is told so, with or without an id.
    const auto invalid = [&](std::string_view why) { return errorResponse(answerId, invalidRequest, why); };
    if (request && answerId.is_null()) return invalid("Invalid Request: an id must be a string or an integer");
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return invalid(R"(Invalid Request: "jsonrpc" must be "2.0")");
    if (method == message.end() || !method->is_string())
        return invalid(R"(Invalid Request: "method" must be a string)");
    // Notifications are never answered, and none needs doing here.
    if (!request) return std::nullopt;
    try {
        const auto given = message.find("params");
        static const json noParams = json::object();
        const json& params = given == message.end() ? noParams : *given;
        // By name only, as the protocol has them.
        if (!params.is_object()) throw Error{invalidParams, "Invalid params: \"params\" must be an object"};
        return json{
            {"jsonrpc", "2.0"}, {"id", answerId}, {"result", endpoint.request(method->get<std::string>(), params)}};
    } catch (const Error& error) {
        return errorResponse(answerId, error.code, error.message);
    } catch (const std::exception& error) {
        return errorResponse(answerId, internalError, clipped(std::string("Internal error: ") + error.what()));
    }
}

}  // namespace

std::string dumpLine(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string inQuotes(std::string_view text) { return dumpLine(json(text)); }

std::string typeOf(const json& value) {
    if (value.is_null()) return "null";
    const std::string name = value.type_name();
    return (name == "array" || name == "object" ? "an " : "a ") + name;
}

std::string errorLine(int code, std::string_view message) { return dumpLine(errorResponse(nullptr, code, message)); }

std::optional<std::string> answer(Endpoint& endpoint, std::string_view message) {
    if (message.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
    json parsed;
    try {
        parsed = json::parse(message.begin(), message.end(), shallow);
    } catch (const TooDeep&) {
        return errorLine(invalidRequest,
                         "Invalid Request: a message nests at most " + std::to_string(maxDepth) + " deep");
    } catch (const json::exception& error) {
        return errorLine(parseError, clipped(std::string("Parse error: ") + error.what()));
    }
    if (!parsed.is_array()) {
        const std::optional<json> one = answerOne(endpoint, parsed);
        return one ? std::optional(dumpLine(*one)) : std::nullopt;
    }
    if (parsed.empty()) return errorLine(invalidRequest, "Invalid Request: an empty batch");
    if (const std::optional<std::string> refusal = endpoint.batchRefusal()) {
        return errorLine(invalidRequest, "Invalid Request: " + *refusal);
    }
    json answers = json::array();
    for (const json& one : parsed) {
        if (std::optional<json> answered = answerOne(endpoint, one)) answers.push_back(std::move(*answered));
    }
    return answers.empty() ? std::nullopt : std::optional(dumpLine(answers));
}

}  // namespace programs::mcp::jsonrpc
