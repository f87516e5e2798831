#include "programs/mcp/tools.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "game/loop/facts.h"
#include "programs/mcp/argument_schema.h"
#include "programs/mcp/json_rpc.h"
#include "session/status_fields.h"

namespace programs::mcp::tools {

namespace {

using jsonrpc::dumpLine;
using jsonrpc::inQuotes;

// What a tool hands back: text blocks for the model, structured content for programs.
struct ToolResult {
    std::vector<std::string> texts;
    json structured;  // null: none
    bool isError = false;
};

ToolResult toolError(std::string text) { return {{std::move(text)}, nullptr, true}; }

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text.append(i == 0 ? "" : "\n").append(lines[i]);
    return text;
}

// The game's answer and where it stands: the status also as text, for clients that read no
// structured content.
ToolResult gameResult(std::string text, const session::StepResult& result) {
    json status = statusJson(result);
    return {{std::move(text), dumpLine(status)}, std::move(status), false};
}

std::string slotNames(const Games& games) {
    std::string names;
    for (const auto& [name, state] : games.slots) names += (names.empty() ? "" : ", ") + inQuotes(name);
    return names;
}

// The game a call acts on, by the optional argument "game": the default game without one.
struct Target {
    const std::string* name;    // null: the default game
    session::Session* session;  // null: no game has that name yet
};

Target target(Games& games, const json& arguments) {
    const auto given = arguments.find("game");
    if (given == arguments.end()) return {nullptr, &games.defaultGame};
    const std::string& name = given->get_ref<const std::string&>();
    const auto found = games.named.find(name);
    return {&name, found == games.named.end() ? nullptr : &found->second};
}

std::string gameNames(const Games& games) {
    std::string names = "the default game (no \"game\" argument)";
    for (const auto& [name, session] : games.named) names += ", " + inQuotes(name);
    return names;
}

// " \"b\"" for a named game, nothing for the default one: what the messages say of it.
std::string named(const Target& game) {
    std::string text;
    if (game.name != nullptr) text.append(" ").append(inQuotes(*game.name));
    return text;
}

// How to call a tool on the same game again, for the messages that say what to do.
std::string onIt(const Target& game) {
    std::string text;
    if (game.name != nullptr) text.append(" with \"game\": ").append(inQuotes(*game.name));
    return text;
}

ToolResult noSuchGame(const Games& games, const Target& game) {
    return toolError("No game is named " + inQuotes(*game.name) + ": reset or restore" + onIt(game) +
                     " starts it. The games: " + gameNames(games) + ".");
}

// The game a reset or a restore plays, started under its name if it is new; null when all
// maxGames are in use (then `refused` says so).
session::Session* startable(Games& games, Target& game, ToolResult& refused) {
    if (game.session != nullptr) return game.session;
    if (games.named.size() + 1 >= maxGames) {
        refused = toolError("All " + std::to_string(maxGames) + " games are in use: reset or restore one of them (" +
                            gameNames(games) + ") to play there instead.");
        return nullptr;
    }
    game.session = &games.named.try_emplace(*game.name, session::Options{.skipTitle = true}).first->second;
    return game.session;
}

ToolResult play(Games& games, const json& arguments) {
    const Target game = target(games, arguments);
    if (game.session == nullptr) return noSuchGame(games, game);
    const std::string& command = arguments.at("command").get_ref<const std::string&>();
    try {
        const session::StepResult result = game.session->step(command, session::Detail::LinesOnly);
        return gameResult(joined(result.lines), result);
    } catch (const session::BadInput& error) {
        return toolError(std::string("That command line cannot be typed: ") + error.what() + ".");
    } catch (const session::GameOver&) {
        return toolError("The game" + named(game) + " is over (" + (game.session->won() ? "won" : "not won") +
                         ", exit status " + std::to_string(game.session->exitStatus()) + "): call reset" + onIt(game) +
                         ", or restore a saved slot" + onIt(game) + ", to play again.");
    }
}

ToolResult status(Games& games, const json& arguments) {
    const Target game = target(games, arguments);
    if (game.session == nullptr) return noSuchGame(games, game);
    json status = statusJson(game.session->status(session::Detail::LinesOnly));
    return {{dumpLine(status)}, std::move(status), false};
}

// A result whose structured content is all it says: its text is that content's JSON, as the
// protocol asks, for clients that read no structured content.
ToolResult structuredResult(json structured) {
    std::string text = dumpLine(structured);
    return {{std::move(text)}, std::move(structured), false};
}

ToolResult screen(Games& games, const json& arguments) {
    const Target game = target(games, arguments);
    if (game.session == nullptr) return noSuchGame(games, game);
    return structuredResult(json{{"rows", game.session->screenRows()}});
}

ToolResult validActions(Games& games, const json& arguments) {
    const Target game = target(games, arguments);
    if (game.session == nullptr) return noSuchGame(games, game);
    return structuredResult(json{{"actions", game.session->validActions()}});
}

ToolResult reset(Games& games, const json& arguments) {
    Target game = target(games, arguments);
    ToolResult refused;
    session::Session* session = startable(games, game, refused);
    if (session == nullptr) return refused;
    const bool skipTitle = arguments.value("skip_title", true);
    const session::StepResult result = session->reset({.skipTitle = skipTitle}, session::Detail::LinesOnly);
    return gameResult(joined(result.lines), result);
}

ToolResult save(Games& games, const json& arguments) {
    const Target game = target(games, arguments);
    if (game.session == nullptr) return noSuchGame(games, game);
    const std::string& slot = arguments.at("slot").get_ref<const std::string&>();
    if (!games.slots.contains(slot) && games.slots.size() >= maxSlots) {
        return toolError("All " + std::to_string(maxSlots) + " slots are taken: save over one of them (" +
                         slotNames(games) + ").");
    }
    games.slots.insert_or_assign(slot, game.session->state());
    return {{"Saved the game" + named(game) + " in slot " + inQuotes(slot) + "."}, nullptr, false};
}

ToolResult restore(Games& games, const json& arguments) {
    const std::string& slot = arguments.at("slot").get_ref<const std::string&>();
    const auto found = games.slots.find(slot);
    if (found == games.slots.end()) {
        return toolError("No game is saved in slot " + inQuotes(slot) + ". " +
                         (games.slots.empty() ? std::string("No slot has been saved yet.")
                                              : "Saved slots: " + slotNames(games) + "."));
    }
    Target game = target(games, arguments);
    const bool isNew = game.session == nullptr;
    ToolResult refused;
    session::Session* session = startable(games, game, refused);
    if (session == nullptr) return refused;
    try {
        session->restore(found->second);
    } catch (const session::BadInput& error) {
        // A game started for the restore alone goes again with it.
        if (isNew) games.named.erase(*game.name);
        return toolError("Slot " + inQuotes(slot) + " cannot be restored: " + error.what() + ".");
    }
    return gameResult("Restored the game saved in slot " + inQuotes(slot) +
                          (game.name == nullptr ? std::string() : " into the game" + named(game)) + ".",
                      session->status(session::Detail::LinesOnly));
}

// A tool as tools/list shows it. Its input schema is also what its arguments are held to.
struct Tool {
    std::string_view name;
    std::string_view title;
    std::string description;  // made once, some of it from the game's tables
    json inputSchema;
    json outputSchema;  // null: no structured content
    bool readOnly;
    ToolResult (*run)(Games&, const json& arguments);
};

json schemaOf(std::string_view text) { return text.empty() ? json() : json::parse(text); }

// An input schema with the argument that every tool takes: which game it acts on.
json withGame(std::string_view text) {
    json schema = schemaOf(text);
    schema["properties"]["game"] = {
        {"type", "string"},
        {"minLength", 1u},
        {"maxLength", 64u},
        {"description",
         "Which game: a name of your choosing (\"left\"), to play several games at once. Left out, "
         "the default game. reset or restore with a new name starts that game; " +
             std::to_string(maxGames) + " games at most, the default one among them."}};
    return schema;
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

// The tools, in the order tools/list gives them.
const std::vector<Tool>& table() {
    static const std::vector<Tool> rows{
        {"play", "Play a command",
         "Types one command line at the game's > prompt and returns what the game wrote, then its status as "
         "JSON. Commands are upper case, one blank between words, no blank after: " +
             game::commandSummary() +
             ". A line the game does not know gets no answer at all (empty text) and still counts as a move. The "
             "prompt how_to_play has the rules.",
         withGame(R"({
  "type": "object",
  "properties": {
    "command": {"type": "string", "description": "One command line, printable ASCII: \"TAKE GLASS\"."}
  },
  "required": ["command"],
  "additionalProperties": false
})"),
         statusSchema(), false, play},
        {"status", "Game status",
         "Score, moves, room, what is carried and what lies here, and whether the game has ended and was won, "
         "without a move.",
         withGame(noArguments), statusSchema(), true, status},
        {"screen", "Screen", "The 25 rows of the 80x25 text screen as the player sees it, trailing blanks trimmed.",
         withGame(noArguments),
         schemaOf(
             R"({"type":"object","properties":{"rows":{"type":"array","items":{"type":"string"},"minItems":25,"maxItems":25}},"required":["rows"]})"),
         true, screen},
        {"valid_actions", "Valid actions",
         "The command lines that would change the game here, each tried on a copy of the game.", withGame(noArguments),
         schemaOf(
             R"({"type":"object","properties":{"actions":{"type":"array","items":{"type":"string"}}},"required":["actions"]})"),
         true, validActions},
        {"reset", "New game",
         "Starts a new game and returns what it wrote up to its first prompt. Saved slots are kept. Given a "
         "new game name, starts that game beside the others.",
         withGame(R"({
  "type": "object",
  "properties": {
    "skip_title": {"type": "boolean", "default": true,
                   "description": "Start at the first room without the title screen (default true)."}
  },
  "additionalProperties": false
})"),
         statusSchema(), false, reset},
        {"save", "Save", "Saves the whole game in a named slot held by this server, replacing what it held.",
         withGame(slotArgument), json(), false, save},
        {"restore", "Restore",
         "Goes back to the game saved in a named slot; the slot keeps it. Any game can restore any slot; given "
         "a new game name, starts that game from the slot.",
         withGame(slotArgument), statusSchema(), false, restore},
    };
    return rows;
}

}  // namespace

json statusJson(const session::StepResult& result, std::span<const session::StatusField> fields) {
    json status = json::object();
    for (const session::StatusField& field : fields) {
        std::visit(
            [&](const auto& value) {
                if constexpr (std::is_pointer_v<std::decay_t<decltype(value)>>) {
                    status[std::string(field.name)] = *value;
                } else {
                    status[std::string(field.name)] = value;
                }
            },
            field.value(result));
    }
    return status;
}

json statusSchema(std::span<const session::StatusField> fields) {
    json properties = json::object();
    json required = json::array();
    for (const session::StatusField& field : fields) {
        json property;
        switch (field.type) {
            case session::FieldType::Integer: property = {{"type", "integer"}}; break;
            case session::FieldType::Boolean: property = {{"type", "boolean"}}; break;
            case session::FieldType::Text: property = {{"type", "string"}}; break;
            case session::FieldType::TextList: property = {{"type", "array"}, {"items", {{"type", "string"}}}}; break;
        }
        property["description"] = field.description;
        properties[std::string(field.name)] = std::move(property);
        required.push_back(field.name);
    }
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

json list() {
    json listed = json::array();
    for (const Tool& tool : table()) {
        json entry{{"name", tool.name},
                   {"title", tool.title},
                   {"description", tool.description},
                   {"inputSchema", tool.inputSchema},
                   {"annotations", {{"title", tool.title}, {"readOnlyHint", tool.readOnly}}}};
        if (!tool.outputSchema.is_null()) entry["outputSchema"] = tool.outputSchema;
        listed.push_back(std::move(entry));
    }
    return {{"tools", std::move(listed)}};
}

json call(Games& games, const json& params) {
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) {
        throw jsonrpc::Error{jsonrpc::invalidParams, "Invalid params: tools/call needs the tool's name as a string"};
    }
    const auto& rows = table();
    const auto tool = std::find_if(rows.begin(), rows.end(),
                                   [&](const Tool& row) { return row.name == name->get_ref<const std::string&>(); });
    if (tool == rows.end()) {
        throw jsonrpc::Error{jsonrpc::invalidParams, "Unknown tool: " + inQuotes(name->get<std::string>())};
    }
    const auto given = params.find("arguments");
    const json arguments = given == params.end() || given->is_null() ? json::object() : *given;
    if (!arguments.is_object()) {
        throw jsonrpc::Error{jsonrpc::invalidParams, "Invalid params: the arguments of " + std::string(tool->name) +
                                                         " must be an object, not " + jsonrpc::typeOf(arguments)};
    }
    // Arguments the model got wrong are told to the model, which can read the message and call
    // again; a call that is no call at all (above) is the client's fault, a protocol error.
    const std::optional<std::string> wrong = argument_schema::problem(tool->inputSchema, arguments, tool->name);
    const ToolResult result = wrong ? toolError(*wrong) : tool->run(games, arguments);
    json content = json::array();
    for (const std::string& text : result.texts) content.push_back({{"type", "text"}, {"text", text}});
    json answer{{"content", std::move(content)}};
    if (!result.structured.is_null()) answer["structuredContent"] = result.structured;
    if (result.isError) answer["isError"] = true;
    return answer;
}

}  // namespace programs::mcp::tools
