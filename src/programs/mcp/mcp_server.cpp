#include "programs/mcp/mcp_server.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace mcp {

namespace {

// Members sorted by name: an ordered object would look each key up one by one, and a
// message of a hundred thousand keys would take minutes to read.
using json = nlohmann::json;

// JSON-RPC 2.0's error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;

// A message the protocol refuses: answered with a JSON-RPC error.
struct RpcError {
    int code;
    std::string message;
};

// What a tool hands back: text blocks for the model, structured content for programs.
struct ToolResult {
    std::vector<std::string> texts;
    json structured;  // null: none
    bool isError = false;
};

ToolResult toolError(std::string text) { return {{std::move(text)}, nullptr, true}; }

// One line of JSON; bytes that are not UTF-8 (only ever in a parser's message quoting the
// client) are replaced rather than refused.
std::string dumpLine(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

json errorResponse(const json& id, int code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// A parser's message can quote a whole megabyte of the client's text back: a little is enough.
std::string clipped(std::string text) {
    constexpr std::size_t most = 200;
    if (text.size() > most) text = text.substr(0, most) + "...";
    return text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text.append(i == 0 ? "" : "\n").append(lines[i]);
    return text;
}

std::string inQuotes(std::string_view text) { return dumpLine(json(text)); }

// "a string", "an object": a JSON value's type as a message names it.
std::string typeOf(const json& value) {
    if (value.is_null()) return "null";
    const std::string name = value.type_name();
    return (name == "array" || name == "object" ? "an " : "a ") + name;
}

json schemaOf(std::string_view text) { return text.empty() ? json() : json::parse(text); }

// JSON Schema counts a string's length in characters, not bytes.
std::size_t codePoints(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The score is a whole number in every game there is; a fraction would still be told.
json scoreJson(float score) {
    if (score == std::floor(score) && std::fabs(score) < 1e9f) return static_cast<long>(score);
    return score;
}

json statusJson(const session::StepResult& result) {
    json status{{"score", scoreJson(result.score)},
                {"moves", result.moves},
                {"room", result.room ? json(std::string(session::roomName(result.room))) : json(nullptr)},
                {"done", result.done}};
    if (result.done) status["exit_status"] = result.exitStatus;
    return status;
}

// The game's answer and where it stands: the status also as text, for clients that read no
// structured content.
ToolResult gameResult(std::string text, const session::StepResult& result) {
    json status = statusJson(result);
    return {{std::move(text), dumpLine(status)}, std::move(status), false};
}

constexpr std::string_view noArguments = R"({"type":"object","properties":{},"additionalProperties":false})";

constexpr std::string_view slotArgument = R"({
  "type": "object",
  "properties": {
    "slot": {"type": "string", "minLength": 1, "maxLength": 64,
             "description": "The slot's name, any text: \"before the ride\"."}
  },
  "required": ["slot"],
  "additionalProperties": false
})";

constexpr std::string_view statusSchema = R"({
  "type": "object",
  "properties": {
    "score": {"type": "number", "description": "Points, 0 to 100: WIN needs 100."},
    "moves": {"type": "integer", "description": "Command lines read since the game began."},
    "room": {"type": ["string", "null"], "description": "The room's key (\"YOUR ROOM\"); null when in none."},
    "done": {"type": "boolean", "description": "The game has ended: reset or restore to play again."},
    "exit_status": {"type": "integer", "description": "Once done: 0 for a win, otherwise how the game ended."}
  },
  "required": ["score", "moves", "room", "done"]
})";

}  // namespace

// The server's behaviour, with the access to its members that the tables need.
struct Server::Impl {
    using Handler = ToolResult (*)(Server&, const json& arguments);

    // A tool as tools/list shows it; its arguments are checked against its input schema.
    struct Tool {
        std::string_view name;
        std::string_view title;
        std::string_view description;
        json inputSchema;
        json outputSchema;  // null: no structured content
        bool readOnly;
        Handler call;
    };

    static ToolResult play(Server& server, const json& arguments) {
        const std::string& command = arguments.at("command").get_ref<const std::string&>();
        try {
            const session::StepResult result = server.game_.step(command);
            return gameResult(joined(result.lines), result);
        } catch (const session::BadInput& error) {
            return toolError(std::string("That command line cannot be typed: ") + error.what() + ".");
        } catch (const session::GameOver&) {
            return toolError("The game is over (exit status " + std::to_string(server.game_.exitStatus()) +
                             "): call reset, or restore a saved slot, to play again.");
        }
    }

    static ToolResult status(Server& server, const json&) {
        const session::StepResult result = server.game_.status();
        json status = statusJson(result);
        return {{dumpLine(status)}, std::move(status), false};
    }

    static ToolResult screen(Server& server, const json&) {
        const std::vector<std::string> rows = server.game_.screenRows();
        return {{joined(rows)}, json{{"rows", rows}}, false};
    }

    static ToolResult validActions(Server& server, const json&) {
        const std::vector<std::string> actions = server.game_.validActions();
        return {{actions.empty() ? std::string("No command changes anything here.") : joined(actions)},
                json{{"actions", actions}},
                false};
    }

    static ToolResult reset(Server& server, const json& arguments) {
        const bool skipTitle = arguments.value("skip_title", true);
        const session::StepResult result = server.game_.reset({.skipTitle = skipTitle});
        return gameResult(joined(result.lines), result);
    }

    static ToolResult save(Server& server, const json& arguments) {
        const std::string& slot = arguments.at("slot").get_ref<const std::string&>();
        const auto found = server.slots_.find(slot);
        if (found == server.slots_.end() && server.slots_.size() >= maxSlots) {
            return toolError("All " + std::to_string(maxSlots) + " slots are taken: save over one of them (" +
                             slotNames(server) + ").");
        }
        server.slots_.insert_or_assign(slot, server.game_.state());
        return {{"Saved the game in slot " + inQuotes(slot) + "."}, nullptr, false};
    }

    static ToolResult restore(Server& server, const json& arguments) {
        const std::string& slot = arguments.at("slot").get_ref<const std::string&>();
        const auto found = server.slots_.find(slot);
        if (found == server.slots_.end()) {
            return toolError("No game is saved in slot " + inQuotes(slot) + ". " +
                             (server.slots_.empty() ? std::string("No slot has been saved yet.")
                                                    : "Saved slots: " + slotNames(server) + "."));
        }
        try {
            server.game_.restore(found->second);
        } catch (const session::BadInput& error) {
            return toolError("Slot " + inQuotes(slot) + " cannot be restored: " + error.what() + ".");
        }
        return gameResult("Restored the game saved in slot " + inQuotes(slot) + ".", server.game_.status());
    }

    static std::string slotNames(const Server& server) {
        std::string names;
        for (const auto& [name, state] : server.slots_) names += (names.empty() ? "" : ", ") + inQuotes(name);
        return names;
    }

    // The tools, in the order tools/list gives them.
    static const std::vector<Tool>& tools() {
        static const std::vector<Tool> table{
            {"play", "Play a command",
             "Types one command line at the game's > prompt and returns what the game wrote, then its status "
             "as JSON. Commands are upper case, one blank between words: N S E W U D, L, INV, TAKE x, DROP x, "
             "EXAMINE x, PUT x ON y, WEAR x, REMOVE x, GAS x, DEPOSIT x, WIN. A line the game does not know "
             "gets no answer at all (empty text).",
             schemaOf(R"({
  "type": "object",
  "properties": {
    "command": {"type": "string", "description": "One command line, printable ASCII: \"TAKE GLASS\"."}
  },
  "required": ["command"],
  "additionalProperties": false
})"),
             schemaOf(statusSchema), false, play},
            {"status", "Game status", "Score, moves, current room and whether the game has ended, without a move.",
             schemaOf(noArguments), schemaOf(statusSchema), true, status},
            {"screen", "Screen", "The 25 rows of the 80x25 text screen as the player sees it, trailing blanks trimmed.",
             schemaOf(noArguments),
             schemaOf(R"({"type":"object","properties":{"rows":{"type":"array","items":{"type":"string"},"minItems":25,"maxItems":25}},"required":["rows"]})"),
             true, screen},
            {"valid_actions", "Valid actions",
             "The command lines that would change the game here, each tried on a copy of the game.", schemaOf(noArguments),
             schemaOf(R"({"type":"object","properties":{"actions":{"type":"array","items":{"type":"string"}}},"required":["actions"]})"),
             true, validActions},
            {"reset", "New game",
             "Starts a new game and returns what it wrote up to its first prompt. Saved slots are kept.",
             schemaOf(R"({
  "type": "object",
  "properties": {
    "skip_title": {"type": "boolean", "description": "Start at the first room without the title screen (default true)."}
  },
  "additionalProperties": false
})"),
             schemaOf(statusSchema), false, reset},
            {"save", "Save", "Saves the whole game in a named slot held by this server, replacing what it held.",
             schemaOf(slotArgument), json(), false, save},
            {"restore", "Restore", "Goes back to the game saved in a named slot; the slot keeps it.", schemaOf(slotArgument),
             schemaOf(statusSchema), false, restore},
        };
        return table;
    }

    // Holds the arguments to the subset of JSON Schema the tools' schemas use, so that what
    // tools/list promises and what tools/call takes cannot part.
    static void checkArguments(const Tool& tool, const json& arguments) {
        const json& inputSchema = tool.inputSchema;
        const json& properties = inputSchema.at("properties");
        const std::string of = " of " + std::string(tool.name);
        for (const json& name : inputSchema.value("required", json::array())) {
            if (!arguments.contains(name.get<std::string>())) {
                throw RpcError{invalidParams, "Invalid params: the argument " + inQuotes(name.get<std::string>()) + of +
                                                  " is missing"};
            }
        }
        for (const auto& [name, value] : arguments.items()) {
            if (!properties.contains(name)) {
                std::string known;
                for (const auto& [key, unused] : properties.items()) known += (known.empty() ? "" : ", ") + inQuotes(key);
                throw RpcError{invalidParams, "Invalid params: " + std::string(tool.name) + " takes no argument " +
                                                  inQuotes(name) + " (" +
                                                  (known.empty() ? std::string("it takes none") : "it takes " + known) +
                                                  ")"};
            }
            const json& property = properties.at(name);
            const std::string type = property.at("type").get<std::string>();
            const bool right = (type == "string" && value.is_string()) || (type == "boolean" && value.is_boolean());
            if (!right) {
                throw RpcError{invalidParams, "Invalid params: the argument " + inQuotes(name) + of + " must be a " +
                                                  type + ", not " + typeOf(value)};
            }
            if (value.is_string()) {
                const std::size_t length = codePoints(value.get_ref<const std::string&>());
                if (length < property.value("minLength", std::size_t{0}) ||
                    length > property.value("maxLength", maxMessageBytes)) {
                    throw RpcError{invalidParams, "Invalid params: the argument " + inQuotes(name) + of + " must be " +
                                                      std::to_string(property.value("minLength", 0)) + " to " +
                                                      std::to_string(property.value("maxLength", 0)) +
                                                      " characters long"};
                }
            }
        }
    }

    static json toolsList(Server&, const json&) {
        json list = json::array();
        for (const Tool& tool : tools()) {
            json entry{{"name", tool.name},
                       {"title", tool.title},
                       {"description", tool.description},
                       {"inputSchema", tool.inputSchema},
                       {"annotations", {{"title", tool.title}, {"readOnlyHint", tool.readOnly}}}};
            if (!tool.outputSchema.is_null()) entry["outputSchema"] = tool.outputSchema;
            list.push_back(std::move(entry));
        }
        return {{"tools", std::move(list)}};
    }

    static json toolsCall(Server& server, const json& params) {
        const auto name = params.find("name");
        if (name == params.end() || !name->is_string()) {
            throw RpcError{invalidParams, "Invalid params: tools/call needs the tool's name as a string"};
        }
        const auto& tools = Impl::tools();
        const auto tool = std::find_if(tools.begin(), tools.end(),
                                       [&](const Tool& row) { return row.name == name->get_ref<const std::string&>(); });
        if (tool == tools.end()) throw RpcError{invalidParams, "Unknown tool: " + inQuotes(name->get<std::string>())};
        const auto given = params.find("arguments");
        const json arguments = given == params.end() || given->is_null() ? json::object() : *given;
        if (!arguments.is_object()) {
            throw RpcError{invalidParams, "Invalid params: the arguments of " + std::string(tool->name) +
                                              " must be an object, not " + typeOf(arguments)};
        }
        checkArguments(*tool, arguments);
        const ToolResult result = tool->call(server, arguments);
        json content = json::array();
        for (const std::string& text : result.texts) content.push_back({{"type", "text"}, {"text", text}});
        json answer{{"content", std::move(content)}};
        if (!result.structured.is_null()) answer["structuredContent"] = result.structured;
        if (result.isError) answer["isError"] = true;
        return answer;
    }

    static json initialize(Server& server, const json& params) {
        if (!server.protocolVersion_.empty()) throw RpcError{invalidRequest, "Invalid Request: already initialized"};
        const auto asked = params.find("protocolVersion");
        if (asked == params.end() || !asked->is_string()) {
            throw RpcError{invalidParams, "Invalid params: initialize needs the client's protocolVersion as a string"};
        }
        const auto known = std::find(protocolVersions.begin(), protocolVersions.end(), asked->get<std::string>());
        server.protocolVersion_ = std::string(known == protocolVersions.end() ? protocolVersions.front() : *known);
        return {{"protocolVersion", server.protocolVersion_},
                {"capabilities", {{"tools", {{"listChanged", false}}}}},
                {"serverInfo", {{"name", "quobb"}, {"title", "QUOBB VELDRAKE"}, {"version", server.version_}}},
                {"instructions",
                 "A text adventure. There is gold somewhere in the house: walk the rooms, gather what you need, "
                 "prepare the shuttle, ride it down the stairs, feed the valuables into the machine and type WIN "
                 "at 100 points. Play with the play tool, one upper-case command at a time."}};
    }

    static json ping(Server&, const json&) { return json::object(); }

    using Method = json (*)(Server&, const json& params);
    struct MethodRow {
        std::string_view name;
        bool beforeInitialize;  // may be called before initialize
        Method call;
    };
    // The methods this server answers; any other request gets "method not found".
    //                                            name          before  call
    static constexpr std::array methods{MethodRow{"initialize", true,   initialize},
                                        MethodRow{"ping",       true,   ping},
                                        MethodRow{"tools/list", false,  toolsList},
                                        MethodRow{"tools/call", false,  toolsCall}};

    // The answer to one message of a batch or alone; nothing for a notification or a response.
    static std::optional<json> answer(Server& server, const json& message) {
        if (!message.is_object()) return errorResponse(nullptr, invalidRequest, "Invalid Request: a message must be a JSON object");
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
        if (method == message.end() || !method->is_string()) return invalid(R"(Invalid Request: "method" must be a string)");
        // Notifications are never answered, and none needs doing here.
        if (!request) return std::nullopt;
        try {
            const auto given = message.find("params");
            static const json noParams = json::object();
            const json& params = given == message.end() ? noParams : *given;
            if (!params.is_object()) throw RpcError{invalidParams, "Invalid params: \"params\" must be an object"};
            const std::string& name = method->get_ref<const std::string&>();
            const auto row = std::find_if(methods.begin(), methods.end(),
                                          [&](const MethodRow& known) { return known.name == name; });
            if (row == methods.end()) throw RpcError{methodNotFound, "Method not found: " + inQuotes(name)};
            if (!row->beforeInitialize && server.protocolVersion_.empty()) {
                throw RpcError{invalidRequest, "Invalid Request: initialize comes first"};
            }
            return json{{"jsonrpc", "2.0"}, {"id", answerId}, {"result", row->call(server, params)}};
        } catch (const RpcError& error) {
            return errorResponse(answerId, error.code, error.message);
        } catch (const std::exception& error) {
            return errorResponse(answerId, internalError, clipped(std::string("Internal error: ") + error.what()));
        }
    }

    // Batches are part of the protocol's 2025-03-26 version alone (and plain JSON-RPC before it).
    static bool batchesAllowed(const Server& server) {
        return server.protocolVersion_ == "2025-03-26" || server.protocolVersion_ == "2024-11-05";
    }
};

namespace {

// Far deeper than any message of the protocol; a megabyte of brackets would otherwise be
// half a million values to build.
constexpr int maxDepth = 64;

struct TooDeep {};

bool shallow(int depth, json::parse_event_t, json&) {
    if (depth > maxDepth) throw TooDeep{};
    return true;
}

}  // namespace

Server::Server(std::string_view version) : version_(version), game_({.skipTitle = true}) {}

std::optional<std::string> Server::handle(std::string_view message) {
    if (message.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
    json parsed;
    try {
        parsed = json::parse(message.begin(), message.end(), shallow);
    } catch (const TooDeep&) {
        return dumpLine(errorResponse(nullptr, invalidRequest,
                                      "Invalid Request: a message nests at most " + std::to_string(maxDepth) + " deep"));
    } catch (const json::exception& error) {
        return dumpLine(errorResponse(nullptr, parseError, clipped(std::string("Parse error: ") + error.what())));
    }
    if (!parsed.is_array()) {
        const std::optional<json> answer = Impl::answer(*this, parsed);
        return answer ? std::optional(dumpLine(*answer)) : std::nullopt;
    }
    if (parsed.empty()) return dumpLine(errorResponse(nullptr, invalidRequest, "Invalid Request: an empty batch"));
    if (!Impl::batchesAllowed(*this)) {
        return dumpLine(errorResponse(
            nullptr, invalidRequest,
            protocolVersion_.empty() ? std::string("Invalid Request: no batch before initialize")
                                     : "Invalid Request: protocol version " + protocolVersion_ + " has no batches"));
    }
    json answers = json::array();
    for (const json& message : parsed) {
        if (std::optional<json> answer = Impl::answer(*this, message)) answers.push_back(std::move(*answer));
    }
    return answers.empty() ? std::nullopt : std::optional(dumpLine(answers));
}

std::string Server::tooLong() {
    return dumpLine(errorResponse(nullptr, invalidRequest,
                                  "Invalid Request: a message is at most " + std::to_string(maxMessageBytes) +
                                      " bytes; this one was refused unread"));
}

namespace {

// Waits until `fd` is ready, for a descriptor the client left non-blocking; true to try again.
bool awaitReady(int fd, short events) {
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

// Writes all of `bytes`; false when the descriptor fails, errno telling why.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (awaitReady(fd, POLLOUT)) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void diagnose(int errFd, std::string_view text) {
    std::string line = "quobb: ";
    line.append(text).append("\n");
    (void)writeAll(errFd, line);
}

// While the server runs a client that stops reading is a failed write, not the end of the
// process by SIGPIPE.
class PipeSignalIgnored {
public:
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old_);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &old_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction old_ {};
};

}  // namespace

int runMcpServer(int inFd, int outFd, int errFd, std::string_view version) {
    const PipeSignalIgnored quiet;
    Server server(version);
    // Sends one answer; the exit status when the client can no longer be answered.
    auto send = [&](const std::string& answer) -> std::optional<int> {
        if (writeAll(outFd, answer + "\n")) return std::nullopt;
        if (errno == EPIPE || errno == ECONNRESET) return 0;  // the client has gone: nothing is left to do
        diagnose(errFd, std::string("cannot answer the client: ") + std::strerror(errno));
        return 1;
    };
    std::string pending;    // the message read so far, without its newline
    bool skipping = false;  // inside a message already refused for its length
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(inFd, chunk.data(), chunk.size());
        if (got < 0) {
            if (awaitReady(inFd, POLLIN)) continue;
            if (errno == ECONNRESET) break;  // the client has gone, as at the end of its input
            diagnose(errFd, std::string("cannot read the client's messages: ") + std::strerror(errno));
            return 1;
        }
        if (got == 0) break;
        std::string_view data(chunk.data(), static_cast<std::size_t>(got));
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view piece = data.substr(0, newline);
            data = newline == std::string_view::npos ? std::string_view{} : data.substr(newline + 1);
            if (!skipping && pending.size() + piece.size() > maxMessageBytes) {
                pending.clear();
                pending.shrink_to_fit();
                skipping = true;
                diagnose(errFd, "refused a message of more than " + std::to_string(maxMessageBytes) + " bytes");
                if (const std::optional<int> stop = send(Server::tooLong())) return *stop;
            }
            if (!skipping) pending.append(piece);
            if (newline == std::string_view::npos) continue;
            if (!skipping) {
                const std::optional<std::string> answer = server.handle(pending);
                pending.clear();
                if (answer) {
                    if (const std::optional<int> stop = send(*answer)) return *stop;
                }
            }
            skipping = false;
        }
    }
    // A last message without its newline is still answered.
    if (!skipping && !pending.empty()) {
        if (const std::optional<std::string> answer = server.handle(pending)) {
            if (const std::optional<int> stop = send(*answer)) return *stop;
        }
    }
    return 0;
}

}  // namespace mcp
