// The MCP server's dispatch, message by message: a table of requests and the answers they
// must get; then the loop on real descriptors, with a line too long, a last line cut short,
// a client that stops reading and a disk that is full.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/loop/facts.h"
#include "programs/mcp/mcp_server.h"
#include "programs/mcp/argument_schema.h"
#include "programs/mcp/json_rpc.h"
#include "programs/mcp/tools.h"

namespace {

using nlohmann::json;

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"test","version":"1"}}})";

std::string call(std::string_view tool, std::string_view arguments) {
    return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + std::string(tool) +
           R"(","arguments":)" + std::string(arguments) + "}}";
}

std::string getPrompt(std::string_view params) {
    return R"({"jsonrpc":"2.0","id":8,"method":"prompts/get","params":)" + std::string(params) + "}";
}

// Whether every member that `expected` names is in `actual` with that value (objects
// compared member by member, arrays item by item, anything else whole).
testing::AssertionResult holds(const json& actual, const json& expected, const std::string& at = "") {
    if (expected.is_array() && actual.is_array() && expected.size() == actual.size()) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (auto inner = holds(actual[i], expected[i], at + "/" + std::to_string(i)); !inner) return inner;
        }
        return testing::AssertionSuccess();
    }
    if (!expected.is_object()) {
        if (actual == expected) return testing::AssertionSuccess();
        return testing::AssertionFailure() << at << " is " << actual.dump() << ", not " << expected.dump();
    }
    if (!actual.is_object()) return testing::AssertionFailure() << at << " is " << actual.dump() << ", not an object";
    for (const auto& [key, value] : expected.items()) {
        if (!actual.contains(key)) return testing::AssertionFailure() << at << "/" << key << " is missing";
        if (auto inner = holds(actual[key], value, at + "/" + key); !inner) return inner;
    }
    return testing::AssertionSuccess();
}

const std::string accented64 = [] {
    std::string name;
    for (int i = 0; i < 64; ++i) name += "\u00e9";
    return name;
}();

struct DispatchCase {
    const char* name;
    std::vector<std::string> given;  // sent first, answers not checked
    std::string message;
    std::optional<json> expected;  // members the answer must have; nullopt: no answer at all
    const char* says = nullptr;    // a text that the answer's first text block holds
};

std::ostream& operator<<(std::ostream& out, const DispatchCase& c) { return out << c.name; }

json error(const json& id, int code) { return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}}}}; }

// A tool's result marked as an error, for the model to read: not a protocol error.
const json toolError{{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"isError", true}}}};

// clang-format off
const std::vector<DispatchCase> dispatchCases{
    // The lifecycle.
    {"ping_before_initialize", {}, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", json{{"id", 1}, {"result", json::object()}}},
    {"tools_before_initialize", {}, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", error(1, -32600)},
    {"version_asked_is_given", {},
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
     json{{"result",
           {{"protocolVersion", "2024-11-05"},
            {"capabilities", {{"tools", json::object()}, {"prompts", json::object()}}}}}}},
    {"unknown_version_gets_the_newest", {},
     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
     json{{"result", {{"protocolVersion", "2025-11-25"}}}}},
    {"initialize_without_version", {}, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
     error(1, -32602)},
    {"initialize_twice", {initialize}, initialize, error(0, -32600)},
    // JSON-RPC itself.
    {"unknown_method_keeps_a_string_id", {initialize}, R"({"jsonrpc":"2.0","id":"x-1","method":"resources/list"})",
     error("x-1", -32601)},
    {"unknown_notification_is_not_answered", {initialize}, R"({"jsonrpc":"2.0","method":"notifications/whatever"})",
     std::nullopt},
    {"initialized_notification_is_not_answered", {initialize},
     R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
    {"notification_with_bad_params_is_not_answered", {initialize}, R"({"jsonrpc":"2.0","method":"ping","params":[]})",
     std::nullopt},
    {"no_request_without_an_id_is_still_told", {initialize}, R"({"jsonrpc":"1.0","method":"ping"})",
     error(nullptr, -32600)},
    {"neither_request_nor_response", {initialize}, R"({"foo":"boo"})", error(nullptr, -32600)},
    {"nested_too_deep", {initialize}, std::string(65, '[') + std::string(65, ']'), error(nullptr, -32600)},
    {"client_response_is_not_answered", {initialize}, R"({"jsonrpc":"2.0","id":5,"result":{}})", std::nullopt},
    {"blank_line_is_not_answered", {initialize}, " \r", std::nullopt},
    {"malformed_json", {initialize}, R"({"jsonrpc":"2.0","id":1,"method":)", error(nullptr, -32700)},
    {"invalid_utf8", {initialize}, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffng\"}", error(nullptr, -32700)},
    {"lone_surrogate", {initialize}, R"({"jsonrpc":"2.0","id":1,"method":"\ud800"})", error(nullptr, -32700)},
    {"not_an_object", {initialize}, "42", error(nullptr, -32600)},
    {"boolean_id", {initialize}, R"({"jsonrpc":"2.0","id":true,"method":"ping"})", error(nullptr, -32600)},
    {"null_id", {initialize}, R"({"jsonrpc":"2.0","id":null,"method":"ping"})", error(nullptr, -32600)},
    {"wrong_jsonrpc", {initialize}, R"({"jsonrpc":"1.0","id":1,"method":"ping"})", error(1, -32600)},
    {"method_not_a_string", {initialize}, R"({"jsonrpc":"2.0","id":1,"method":3})", error(1, -32600)},
    {"params_an_array", {initialize}, R"({"jsonrpc":"2.0","id":1,"method":"ping","params":[1]})", error(1, -32602)},
    {"empty_batch", {initialize}, "[]", error(nullptr, -32600)},
    {"batch_where_the_version_has_none", {initialize}, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
     error(nullptr, -32600)},
    {"batch_before_initialize", {}, R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", error(nullptr, -32600)},
    {"batch_answers_its_requests_only",
     {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"},
     R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},)"
     R"({"jsonrpc":"2.0","id":2,"method":"nope"},7])",
     json::array({{{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}},
                  {{"jsonrpc", "2.0"}, {"id", 2}, {"error", {{"code", -32601}, {"message", "Method not found: \"nope\""}}}},
                  {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "Invalid Request: a message must be a JSON object"}}}}})},
    {"batch_of_notifications_is_not_answered",
     {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"},
     R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])", std::nullopt},
    // Tools: protocol problems, a call that is no call.
    {"unknown_tool", {initialize}, call("fly", "{}"), error(7, -32602)},
    {"tool_without_a_name", {initialize}, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})",
     error(7, -32602)},
    {"arguments_an_array", {initialize}, call("status", "[]"), error(7, -32602)},
    // Tools: arguments the schema does not take are the model's to correct, named in the result.
    {"missing_argument", {initialize}, call("play", "{}"), toolError, R"(the argument "command" of play is missing)"},
    {"wrong_typed_argument", {initialize}, call("play", R"({"command":["N"]})"), toolError,
     R"(the argument "command" of play must be a string, not an array)"},
    {"null_argument", {initialize}, call("play", R"({"command":null})"), toolError, R"("command" of play must be a string, not null)"},
    {"unknown_argument", {initialize}, call("play", R"({"command":"N","cmd":"N"})"), toolError,
     R"(play takes no argument "cmd" (it takes "command", "game"))"},
    {"argument_to_a_tool_that_takes_none_but_the_game", {initialize}, call("screen", R"({"rows":1})"), toolError,
     R"(screen takes no argument "rows" (it takes "game"))"},
    {"skip_title_not_a_boolean", {initialize}, call("reset", R"({"skip_title":"yes"})"), toolError,
     R"("skip_title" of reset must be a boolean, not a string)"},
    {"empty_slot_name", {initialize}, call("save", R"({"slot":""})"), toolError,
     R"("slot" of save must be 1 to 64 characters long, not 0)"},
    {"slot_name_too_long", {initialize}, call("save", json{{"slot", std::string(65, 'a')}}.dump()), toolError,
     R"("slot" of save must be 1 to 64 characters long, not 65)"},
    {"empty_game_name", {initialize}, call("status", R"({"game":""})"), toolError, R"("game" of status must be 1 to 64)"},
    {"game_name_not_a_string", {initialize}, call("play", R"({"command":"N","game":2})"), toolError,
     R"("game" of play must be a string, not a number)"},
    {"a_refused_call_makes_no_move", {initialize, call("play", R"({"command":"N","cmd":"N"})")}, call("status", "{}"),
     json{{"result", {{"structuredContent", {{"moves", 0}}}}}}},
    // A slot's length is counted in characters: 64 two-byte ones fit.
    {"slot_name_of_64_accented_characters", {initialize},
     call("save", json{{"slot", accented64}}.dump()),
     json{{"result", {{"content", {{{"type", "text"}, {"text", "Saved the game in slot \"" + accented64 + "\"."}}}}}}}},
    // Tools: game problems are results marked as errors.
    {"command_the_keyboard_cannot_type", {initialize}, call("play", R"({"command":"TAKE GL\u00c4SS"})"),
     json{{"id", 7}, {"result", {{"isError", true}}}}},
    {"command_too_long", {initialize}, call("play", json{{"command", std::string(5000, 'N')}}.dump()),
     json{{"result", {{"isError", true}}}}},
    {"restore_of_an_unknown_slot", {initialize}, call("restore", R"({"slot":"nowhere"})"),
     json{{"result", {{"isError", true}}}}},
    // Tools: what they answer.
    {"play_answers_text_and_status", {initialize}, call("play", R"({"command":"TAKE GLASS"})"),
     json{{"result",
           {{"content", {{{"type", "text"}, {"text", "TAKEN."}}, {{"type", "text"}}}},
            {"structuredContent",
             {{"score", 0}, {"max_score", 100}, {"moves", 1}, {"room", "YOUR ROOM."}, {"inventory", {"GLASS"}},
              {"items_here", {"SHUTTLE"}}, {"done", false}, {"won", false}}}}}}},
    {"unknown_command_answers_nothing", {initialize}, call("play", R"({"command":"look"})"),
     json{{"result", {{"content", {{{"type", "text"}, {"text", ""}}, {{"type", "text"}}}}}}}},
    {"status_makes_no_move", {initialize, call("play", R"({"command":"N"})")}, call("status", "{}"),
     json{{"result", {{"structuredContent", {{"moves", 1}, {"room", "THE TOP OF THE STAIRS"}}}}}}},
    {"arguments_may_be_left_out", {initialize}, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"status"}})",
     json{{"result", {{"structuredContent", {{"moves", 0}}}}}}},
    {"screen_is_one_text_its_json", {initialize}, call("screen", "{}"),
     json{{"result", {{"content", {{{"type", "text"}}}}}}}, "{\"rows\":[\"YOU KNOW THERE IS GOLD"},
    {"valid_actions_at_the_start", {initialize}, call("valid_actions", "{}"),
     json{{"result", {{"structuredContent", {{"actions", {"N", "TAKE SHUTTLE", "TAKE GLASS"}}}}}}}},
    {"reset_starts_again", {initialize, call("play", R"({"command":"N"})")}, call("reset", "{}"),
     json{{"result", {{"structuredContent", {{"moves", 0}, {"room", "YOUR ROOM."}, {"done", false}}}}}}},
    {"restore_goes_back_to_the_save",
     {initialize, call("play", R"({"command":"N"})"), call("save", R"({"slot":"stairs"})"), call("play", R"({"command":"S"})"),
      call("reset", "{}")},
     call("restore", R"({"slot":"stairs"})"),
     json{{"result", {{"structuredContent", {{"moves", 1}, {"room", "THE TOP OF THE STAIRS"}}}}}}},
    // Several games: a name starts one by reset or restore, and each goes its own way.
    {"a_game_never_started", {initialize}, call("play", R"({"command":"N","game":"b"})"), toolError,
     R"(No game is named "b": reset or restore with "game": "b" starts it. The games: the default game)"},
    {"playing_an_unknown_game_starts_none", {initialize, call("status", R"({"game":"b"})")},
     call("status", R"({"game":"b"})"), toolError},
    {"reset_starts_a_named_game", {initialize, call("play", R"({"command":"N"})")}, call("reset", R"({"game":"b"})"),
     json{{"result", {{"structuredContent", {{"moves", 0}, {"room", "YOUR ROOM."}}}}}}},
    {"a_named_game_goes_its_own_way",
     {initialize, call("reset", R"({"game":"b"})"), call("play", R"({"command":"TAKE GLASS","game":"b"})"),
      call("play", R"({"command":"N","game":"b"})"), call("play", R"({"command":"TAKE SHUTTLE"})")},
     call("status", R"({"game":"b"})"),
     json{{"result", {{"structuredContent", {{"moves", 2}, {"room", "THE TOP OF THE STAIRS"}, {"inventory", {"GLASS"}}}}}}}},
    {"the_default_game_is_left_as_it_was",
     {initialize, call("play", R"({"command":"TAKE SHUTTLE"})"), call("reset", R"({"game":"b"})"),
      call("play", R"({"command":"N","game":"b"})"), call("reset", R"({"game":"b","skip_title":false})")},
     call("status", "{}"),
     json{{"result", {{"structuredContent", {{"moves", 1}, {"room", "YOUR ROOM."}, {"inventory", {"SHUTTLE"}}}}}}}},
    {"valid_actions_of_a_named_game",
     {initialize, call("reset", R"({"game":"b"})"), call("play", R"({"command":"TAKE GLASS","game":"b"})")},
     call("valid_actions", R"({"game":"b"})"),
     json{{"result", {{"structuredContent", {{"actions", {"N", "TAKE SHUTTLE", "DROP GLASS"}}}}}}}},
    {"restore_starts_a_named_game_from_a_slot",
     {initialize, call("play", R"({"command":"N"})"), call("save", R"({"slot":"stairs"})")},
     call("restore", R"({"slot":"stairs","game":"b"})"),
     json{{"result", {{"structuredContent", {{"moves", 1}, {"room", "THE TOP OF THE STAIRS"}}}}}},
     R"(Restored the game saved in slot "stairs" into the game "b".)"},
    {"a_slot_saved_in_a_named_game_restores_into_the_default",
     {initialize, call("reset", R"({"game":"b"})"), call("play", R"({"command":"N","game":"b"})"),
      call("save", R"({"slot":"stairs","game":"b"})")},
     call("restore", R"({"slot":"stairs"})"),
     json{{"result", {{"structuredContent", {{"moves", 1}, {"room", "THE TOP OF THE STAIRS"}}}}}}},
    {"save_names_the_game", {initialize, call("reset", R"({"game":"b"})")},
     call("save", R"({"slot":"s","game":"b"})"),
     json{{"result", {{"content", {{{"type", "text"}, {"text", R"(Saved the game "b" in slot "s".)"}}}}}}}},
    {"a_failed_restore_starts_no_game", {initialize, call("restore", R"({"slot":"nowhere","game":"b"})")},
     call("status", R"({"game":"b"})"), toolError},
    // Prompts.
    {"prompts_before_initialize", {}, R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})", error(1, -32600)},
    {"prompts_listed", {initialize}, R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})",
     json{{"result", {{"prompts", {{{"name", "how_to_play"}, {"arguments", json::array()}}}}}}}},
    {"prompt_got", {initialize}, getPrompt(R"({"name":"how_to_play"})"),
     json{{"result", {{"messages", {{{"role", "user"}, {"content", {{"type", "text"}}}}}}}}}},
    {"prompt_with_null_arguments", {initialize}, getPrompt(R"({"name":"how_to_play","arguments":null})"),
     json{{"result", {{"messages", {{{"role", "user"}}}}}}}},
    {"unknown_prompt", {initialize}, getPrompt(R"({"name":"cheats"})"), error(8, -32602)},
    {"prompt_without_a_name", {initialize}, getPrompt("{}"), error(8, -32602)},
    {"prompt_name_not_a_string", {initialize}, getPrompt(R"({"name":1})"), error(8, -32602)},
    {"argument_to_a_prompt_that_takes_none", {initialize}, getPrompt(R"({"name":"how_to_play","arguments":{"a":"b"}})"),
     error(8, -32602)},
    {"prompt_arguments_an_array", {initialize}, getPrompt(R"({"name":"how_to_play","arguments":[]})"),
     error(8, -32602)},
};
// clang-format on

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, AnswersAsTheProtocolSays) {
    const DispatchCase& c = GetParam();
    programs::mcp::Server server("9.9.9");
    for (const std::string& message : c.given) server.handle(message);
    const std::optional<std::string> answer = server.handle(c.message);
    if (!c.expected) {
        EXPECT_FALSE(answer) << *answer;
        return;
    }
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_EQ(answer->find('\n'), std::string::npos) << "an answer is one line";
    const json parsed = json::parse(*answer);
    if (c.expected->is_array()) {
        EXPECT_EQ(parsed, *c.expected);
    } else {
        EXPECT_TRUE(holds(parsed, *c.expected)) << *answer;
        if (parsed.contains("error")) {
            EXPECT_TRUE(parsed["error"]["message"].is_string());
        }
        const json& result = parsed.value("result", json::object());
        if (c.says != nullptr) {
            ASSERT_TRUE(result.contains("content")) << *answer;
            EXPECT_NE(result["content"][0]["text"].get<std::string>().find(c.says), std::string::npos) << *answer;
        }
        // Structured content is also written as its JSON, the last text block, for clients
        // that read no structured content.
        if (result.contains("structuredContent")) {
            EXPECT_EQ(json::parse(result["content"].back()["text"].get<std::string>()), result["structuredContent"]);
            EXPECT_FALSE(result.contains("isError")) << "an error has no structured content";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, Dispatch, testing::ValuesIn(dispatchCases),
                         [](const testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST(Dispatch, TheToolsListedAreTheToolsCalledAndEachSchemaIsAnObjectSchema) {
    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    const json list = json::parse(*server.handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    std::vector<std::string> names;
    for (const json& tool : list["result"]["tools"]) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
        if (tool.contains("outputSchema")) {
            EXPECT_EQ(tool["outputSchema"]["type"], "object") << tool["name"];
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"play", "status", "screen", "valid_actions", "reset", "save", "restore"}));
}

TEST(Dispatch, SlotsAreBoundedAndASlotCanBeSavedOver) {
    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    for (std::size_t i = 0; i < programs::mcp::maxSlots; ++i) {
        const json saved = json::parse(*server.handle(call("save", R"({"slot":"s)" + std::to_string(i) + "\"}")));
        ASSERT_FALSE(saved["result"].contains("isError")) << i;
    }
    const json refused = json::parse(*server.handle(call("save", R"({"slot":"one more"})")));
    EXPECT_EQ(refused["result"]["isError"], true);
    const json over = json::parse(*server.handle(call("save", R"({"slot":"s0"})")));
    EXPECT_FALSE(over["result"].contains("isError"));
}

TEST(Dispatch, GamesAreBoundedAndANamedGameCanBeResetOver) {
    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    const auto reset = [&](const std::string& game) {
        return json::parse(*server.handle(call("reset", json{{"game", game}}.dump())))["result"];
    };
    // The default game is one of them.
    for (std::size_t i = 1; i < programs::mcp::maxGames; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'g');
        ASSERT_FALSE(reset(name).contains("isError")) << name;
    }
    const json refused = reset("one more");
    EXPECT_EQ(refused["isError"], true);
    const std::string why = refused["content"][0]["text"];
    EXPECT_NE(why.find("All " + std::to_string(programs::mcp::maxGames) + " games are in use"), std::string::npos)
        << why;
    EXPECT_NE(why.find("\"g15\""), std::string::npos) << "the message names the games: " << why;
    server.handle(call("save", R"({"slot":"s"})"));
    EXPECT_EQ(json::parse(*server.handle(call("restore", R"({"slot":"s","game":"one more"})")))["result"]["isError"],
              true);
    EXPECT_FALSE(reset("g1").contains("isError"));
    EXPECT_FALSE(json::parse(*server.handle(call("play", R"({"command":"N"})")))["result"].contains("isError"));
}

TEST(Dispatch, PlayAfterTheEndIsAToolErrorUntilAReset) {
    // The default game, and a named one whose messages say how to call it again.
    for (const json& game : {json(), json("b")}) {
        SCOPED_TRACE(game.dump());
        programs::mcp::Server ended("9.9.9");
        ended.handle(initialize);
        const auto on = [&](json arguments) {
            if (!game.is_null()) arguments["game"] = game;
            return arguments.dump();
        };
        ended.handle(call("reset", on(json::object())));
        std::ifstream keys(QUOBB_GOLDEN_DIR "/seatbelt_worn_crashes.keys");
        ASSERT_TRUE(keys);
        json result;
        for (std::string command; std::getline(keys, command);) {
            result = json::parse(*ended.handle(call("play", on({{"command", command}}))));
            if (result["result"]["structuredContent"]["done"] == true) break;
        }
        ASSERT_EQ(result["result"]["structuredContent"]["done"], true);
        EXPECT_TRUE(result["result"]["structuredContent"].contains("exit_status"));
        const json after = json::parse(*ended.handle(call("play", on({{"command", "N"}}))));
        EXPECT_EQ(after["result"]["isError"], true);
        const std::string why = after["result"]["content"][0]["text"];
        EXPECT_NE(why.find("not won"), std::string::npos) << why;
        EXPECT_EQ(why.find(R"("game": "b")") != std::string::npos, !game.is_null()) << why;
        const json again = json::parse(*ended.handle(call("reset", on({{"skip_title", true}}))));
        EXPECT_EQ(again["result"]["structuredContent"]["done"], false);
    }
}

// Plays a golden game's lines through tools/call; the structured content of the last answer.
json playGolden(programs::mcp::Server& server, const std::string& name) {
    std::ifstream keys(std::string(QUOBB_GOLDEN_DIR "/") + name + ".keys");
    EXPECT_TRUE(keys) << name;
    json status;
    for (std::string command; std::getline(keys, command);) {
        const json answer = json::parse(*server.handle(call("play", json{{"command", command}}.dump())));
        EXPECT_FALSE(answer["result"].contains("isError")) << name << ": " << command;
        status = answer["result"]["structuredContent"];
    }
    return status;
}

// A win, each death and the end of input all end the program with 0: `won` tells them apart.
TEST(Dispatch, EveryEndingIsDoneWithExitStatusZeroAndOnlyTheWinIsWon) {
    struct Ending {
        const char* game;
        bool won;
    };
    for (const Ending& ending :
         {Ending{"winning_game", true}, Ending{"seatbelt_worn_crashes", false},
          Ending{"ride_without_gas_ends_on_top_step", false}, Ending{"ride_without_milk_is_stabbed", false},
          Ending{"ride_without_sword_lands_and_is_stabbed", false}, Ending{"ride_without_hook_pipe_touches_gas", false},
          Ending{"ride_without_airbag_bashes_into_wall", false}}) {
        programs::mcp::Server server("9.9.9");
        server.handle(initialize);
        const json status = playGolden(server, ending.game);
        EXPECT_EQ(status["done"], true) << ending.game;
        EXPECT_EQ(status["won"], ending.won) << ending.game;
        EXPECT_EQ(status["exit_status"], 0) << ending.game;
        EXPECT_EQ(status["score"], ending.won ? 100 : 0) << ending.game;
    }
    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    const json playing = json::parse(*server.handle(call("status", "{}")))["result"]["structuredContent"];
    EXPECT_EQ(playing["exit_status"], 0) << "the same 0 while the game goes on";
    EXPECT_EQ(playing["done"], false);
}

// The status and its schema are the status table's, whatever it holds: a table with one field
// more gives that field too, of its type, described and required; and the server's own status
// has every field of the real table and no other.
TEST(Dispatch, TheStatusIsTheStatusTablesWithAFieldAddedToo) {
    std::vector<session::StatusField> fields(session::statusFields.begin(), session::statusFields.end());
    fields.push_back({"moves_twice", session::FieldType::Integer,
                      [](const session::StepResult& r) -> session::FieldValue { return 2 * r.moves; },
                      session::DigestForm::Number, [](const session::ResultDigest& d) -> int { return 2 * d.moves; },
                      "Twice the moves."});
    session::Session game({.skipTitle = true});
    game.step("N", session::Detail::LinesOnly);
    const session::StepResult result = game.step("S", session::Detail::LinesOnly);
    const json status = programs::mcp::tools::statusJson(result, fields);
    const json schema = programs::mcp::tools::statusSchema(fields);
    EXPECT_EQ(status["moves_twice"], 4);
    EXPECT_EQ(schema["properties"]["moves_twice"], (json{{"type", "integer"}, {"description", "Twice the moves."}}));
    EXPECT_EQ(schema["required"].back(), "moves_twice");
    EXPECT_EQ(status.size(), fields.size());

    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    const json played = json::parse(*server.handle(call("status", "{}")))["result"]["structuredContent"];
    std::vector<std::string> names, keys;
    for (const session::StatusField& field : session::statusFields) names.emplace_back(field.name);
    for (const auto& [key, value] : played.items()) keys.push_back(key);
    std::sort(names.begin(), names.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, names);
}

// What the prompt tells an agent, tried on the game: each line's answer from a new game in
// its first room, and the move it costs. An answer the prompt quotes is quoted exactly.
TEST(Prompt, TheRulesItGivesAreTheGamesOwn) {
    struct Rule {
        const char* what;
        std::vector<std::string> given;
        std::string line;
        std::string answer;
        bool quoted = false;  // the prompt quotes the answer
    };
    const std::vector<Rule> rules{
        {"lower case is not known", {}, "look", ""},
        {"a trailing blank changes a move", {}, "N ", ""},
        {"a trailing blank changes a look", {}, "LOOK ", ""},
        {"two blanks between words", {}, "TAKE  GLASS", "YOU ALREADY HAVE IT OR IT'S NOT IN THIS ROOM."},
        {"blanks before a command are dropped", {}, "  N", "THE TOP OF THE STAIRS"},
        {"a comma ends the line", {}, "TAKE GLASS,NOW", "TAKEN."},
        {"an empty line", {}, "", ""},
        {"GET is not TAKE", {}, "GET GLASS", "THAT IS NOT A USABLE COMMAND;USE TAKE PLEASE!", true},
        {"examining what lies here", {}, "EXAMINE GLASS", ""},
        {"examining what is carried",
         {"TAKE GLASS"},
         "EXAMINE GLASS",
         "THIS GLASS IS FULL OF FREEZING COLD MILK AND LOOKS LIKE IT COULD BE SLIPPERY!"},
        {"a wall", {}, "E", "YOU BANG INTO THE WALL.", true},
        {"no way up", {}, "U", ""},
        {"a room lists no exits",
         {"N"},
         "S",
         "YOUR ROOM.\n\nTHERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.\nTHE SHUTTLE IS HERE.\nTHE GLASS IS HERE."},
        {"WIN away from the machine", {}, "WIN", ""},
    };
    programs::mcp::Server server("9.9.9");
    server.handle(initialize);
    const json got = json::parse(*server.handle(getPrompt(R"({"name":"how_to_play"})")));
    const std::string text = got["result"]["messages"][0]["content"]["text"];
    EXPECT_EQ(text, game::howToPlay) << "the prompt is the game's own rules, which the Python module gives too";
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        server.handle(call("reset", "{}"));
        for (const std::string& line : rule.given) server.handle(call("play", json{{"command", line}}.dump()));
        const json answer = json::parse(*server.handle(call("play", json{{"command", rule.line}}.dump())))["result"];
        EXPECT_EQ(answer["content"][0]["text"], rule.answer);
        EXPECT_EQ(answer["structuredContent"]["moves"], rule.given.size() + 1) << "every line is a move";
        if (rule.quoted) {
            EXPECT_NE(text.find('"' + rule.answer + '"'), std::string::npos) << "the prompt quotes " << rule.answer;
        }
    }
    // The deposit room's answer to WIN below 100, on the way to the win.
    server.handle(call("reset", "{}"));
    std::ifstream keys(QUOBB_GOLDEN_DIR "/winning_game.keys");
    std::vector<std::string> lines;
    for (std::string line; std::getline(keys, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) server.handle(call("play", json{{"command", lines[i]}}.dump()));
    const json early = json::parse(*server.handle(call("play", R"({"command":"WIN"})")))["result"];
    EXPECT_EQ(early["content"][0]["text"], "NICE TRY WISE GUY.");
    EXPECT_NE(text.find("\"NICE TRY WISE GUY.\""), std::string::npos);
    EXPECT_EQ(early["structuredContent"]["done"], false);
}

// Every schema that tools/list shows is one the arguments are held to in full.
TEST(ArgumentSchema, EveryToolsInputSchemaUsesOnlyTheKeywordsThatAreHeld) {
    const json listed = programs::mcp::tools::list();
    ASSERT_FALSE(listed["tools"].empty());
    for (const json& tool : listed["tools"]) {
        EXPECT_EQ(programs::mcp::argument_schema::unheldKeyword(tool["inputSchema"]), std::nullopt) << tool["name"];
    }
}

TEST(ArgumentSchema, AKeywordOrTypeThatIsNotHeldIsNamed) {
    struct Case {
        const char* schema;
        std::optional<std::string> unheld;
    };
    for (const Case& c : {
             Case{R"({"type":"object","properties":{}})", std::nullopt},
             Case{R"({"type":"object","properties":{"n":{"type":"integer","description":"d"}},"required":["n"]})",
                  std::nullopt},
             Case{R"({"type":"object","properties":{"x":{"type":"string","pattern":"^A"}}})", "properties/x/pattern"},
             Case{R"({"type":"object","properties":{"x":{"type":"array"}}})", "properties/x/type"},
             Case{R"({"type":"object","properties":{"x":{"type":["string","null"]}}})", "properties/x/type"},
             Case{R"({"type":"object","properties":{},"additionalProperties":{"type":"string"}})",
                  "additionalProperties"},
             Case{R"({"type":"object","properties":{},"oneOf":[]})", "oneOf"},
             Case{R"({"type":"object","properties":{},"required":["y"]})", "required"},
             Case{R"({"type":"array"})", "type"},
             Case{R"({"type":"object","properties":{"x":{"type":"string","maxLength":-1}}})", "properties/x/maxLength"},
         }) {
        EXPECT_EQ(programs::mcp::argument_schema::unheldKeyword(json::parse(c.schema)), c.unheld) << c.schema;
    }
}

TEST(ArgumentSchema, ArgumentsAreHeldToEachKeyword) {
    const json schema = json::parse(R"({"type":"object","properties":{
        "name": {"type":"string","minLength":2,"maxLength":3},
        "count": {"type":"integer"}, "ratio": {"type":"number"}, "short": {"type":"string","maxLength":1}},
        "required":["name"],"additionalProperties":false})");
    struct Case {
        const char* arguments;
        const char* refusal;  // nullptr: taken
    };
    for (const Case& c :
         {Case{R"({"name":"ab"})", nullptr}, Case{R"({"name":"abc","count":3,"ratio":0.5})", nullptr},
          Case{R"({"name":"ab","ratio":2})", nullptr}, Case{R"({})", R"(the argument "name" of t is missing)"},
          Case{R"({"name":"a"})", "must be 2 to 3 characters long"},
          Case{R"({"name":"abcd"})", "must be 2 to 3 characters long"},
          Case{R"({"name":"ab","count":1.5})", "must be an integer, not a number"},
          Case{R"({"name":"ab","ratio":"1"})", "must be a number, not a string"},
          Case{R"({"name":"ab","short":"xy"})", "must be at most 1 characters long"},
          Case{R"({"name":"ab","other":1})", R"(t takes no argument "other" (it takes )"}}) {
        const std::optional<std::string> problem =
            programs::mcp::argument_schema::problem(schema, json::parse(c.arguments), "t");
        if (c.refusal == nullptr) {
            EXPECT_EQ(problem, std::nullopt) << c.arguments;
        } else {
            ASSERT_TRUE(problem) << c.arguments << " was taken";
            EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
        }
    }
}

// The loop on descriptors: input from a file, answers into a file.
struct Served {
    int status;
    std::vector<json> answers;
    std::string diagnostics;
};

std::string readAll(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

int tempFile(const std::string& contents) {
    FILE* file = std::tmpfile();
    const int fd = dup(fileno(file));
    std::fclose(file);
    EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

Served serve(const std::string& input) {
    const int in = tempFile(input);
    const int out = tempFile("");
    const int err = tempFile("");
    Served run{programs::mcp::runMcpServer(in, out, err, "9.9.9"), {}, readAll(err)};
    const std::string written = readAll(out);
    std::size_t at = 0;
    for (std::size_t newline; (newline = written.find('\n', at)) != std::string::npos; at = newline + 1) {
        run.answers.push_back(json::parse(written.substr(at, newline - at)));
    }
    EXPECT_EQ(at, written.size()) << "every answer ends its line";
    for (int fd : {in, out, err}) close(fd);
    return run;
}

TEST(Loop, ALineTooLongIsRefusedAndTheNextOneIsAnswered) {
    const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    for (const std::size_t length : {programs::mcp::maxMessageBytes + 1, std::size_t{10} << 20}) {
        SCOPED_TRACE(length);
        const std::string huge =
            R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":")" + std::string(length, 'x') + "\"}}";
        const Served run = serve(huge + "\n" + ping + "\n");
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(run.answers.size(), 2u);
        EXPECT_EQ(run.answers[0]["error"]["code"], -32600);
        EXPECT_TRUE(run.answers[0]["id"].is_null());
        EXPECT_EQ(run.answers[1]["id"], 2);
    }
}

TEST(Loop, ALineJustUnderTheLimitIsRead) {
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":")";
    const std::string line = head + std::string(programs::mcp::maxMessageBytes - head.size() - 3, 'x') + "\"}}";
    ASSERT_EQ(line.size(), programs::mcp::maxMessageBytes);
    const Served run = serve(line + "\n");
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(run.answers[0]["result"], json::object());
}

TEST(Loop, TheInputEndingEndsTheServerCleanly) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t answers;
    };
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (const Case& c : {Case{"nothing", "", 0}, Case{"after a message", ping + "\n", 1},
                          Case{"a last line without its newline", ping, 1},
                          Case{"a message cut short", ping + "\n" + ping.substr(0, 10), 2},
                          Case{"inside a line too long", std::string(programs::mcp::maxMessageBytes + 10, '['), 1}}) {
        const Served run = serve(c.input);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.answers.size(), c.answers) << c.name;
    }
}

TEST(Loop, ANonBlockingInputIsWaitedOnNotSpunOn) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    const int out = tempFile("");
    const int err = tempFile("");
    std::thread client([writeEnd = pipeFds[1]] {
        const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                                 "\n";
        for (int i = 0; i < 100; ++i) (void)!write(writeEnd, ping.data(), ping.size());
        close(writeEnd);
    });
    EXPECT_EQ(programs::mcp::runMcpServer(pipeFds[0], out, err, "9.9.9"), 0);
    client.join();
    const std::string written = readAll(out);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 100);
    for (int fd : {pipeFds[0], out, err}) close(fd);
}

TEST(Loop, AClientThatStopsReadingEndsTheServerWithoutASignal) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    const int in = tempFile(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                            "\n");
    const int err = tempFile("");
    EXPECT_EQ(programs::mcp::runMcpServer(in, pipeFds[1], err, "9.9.9"), 0);
    for (int fd : {in, err, pipeFds[1]}) close(fd);
}

TEST(Loop, AFailingOutputIsReportedOnTheDiagnosticsAndEndsTheServer) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const int in = tempFile(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                            "\n");
    const int err = tempFile("");
    EXPECT_EQ(programs::mcp::runMcpServer(in, full, err, "9.9.9"), 1);
    EXPECT_NE(readAll(err).find("cannot answer the client"), std::string::npos);
    for (int fd : {in, err, full}) close(fd);
}

}  // namespace
