// libFuzzer target: any bytes as the lines a client sends the MCP server, after a handshake
// (so that the tools and prompts are reached at once). Every answer must be one line of
// JSON-RPC 2.0: an object (or a batch of them) with "jsonrpc" "2.0", an id, and a result or
// an error with an integer code and a message. Nothing may throw, crash or hang.
//
// The seed corpus is real use: the winning game and a death played through tools/call, the
// prompt got, a batch, bad arguments.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "programs/mcp/mcp_server.h"

namespace {

using nlohmann::json;

[[noreturn]] void broken(const char* what, const std::string& answer) {
    std::fprintf(stderr, "fuzz_mcp: %s: %.300s\n", what, answer.c_str());
    std::abort();
}

void checkMessage(const json& message, const std::string& line) {
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0") broken("not JSON-RPC 2.0", line);
    if (!message.contains("id")) broken("an answer without an id", line);
    const bool result = message.contains("result");
    const bool error = message.contains("error");
    if (result == error) broken("neither a result nor an error, or both", line);
    if (error && (!message["error"]["code"].is_number_integer() || !message["error"]["message"].is_string())) {
        broken("an error without its code and message", line);
    }
}

void checkAnswer(const std::string& answer) {
    if (answer.find('\n') != std::string::npos) broken("an answer of more than one line", answer);
    const json parsed = json::parse(answer, nullptr, false);
    if (parsed.is_discarded()) broken("an answer that is not JSON", answer);
    if (parsed.is_array()) {
        if (parsed.empty()) broken("an empty batch answered", answer);
        for (const json& one : parsed) checkMessage(one, answer);
    } else {
        checkMessage(parsed, answer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    programs::mcp::Server server("fuzz");
    server.handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t newline = input.find('\n');
        const std::string_view line = input.substr(0, newline);
        input = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
        if (const std::optional<std::string> answer = server.handle(line)) checkAnswer(*answer);
    }
    return 0;
}
