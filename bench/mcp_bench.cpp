// What the MCP server costs per message, in process: the JSON read and written around each
// call, and the winning game played through tools/call.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "programs/mcp/mcp_server.h"

namespace {

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";

std::string toolCall(int id, std::string_view tool, const nlohmann::json& arguments) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}}
        .dump();
}

void mcpPing(benchmark::State& state) {
    programs::mcp::Server server("bench");
    server.handle(initialize);
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (auto _ : state) benchmark::DoNotOptimize(server.handle(ping));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mcpPing);

// A reset and the winning game's 30 plays, each a whole message in and out.
void mcpWinningGame(benchmark::State& state) {
    std::vector<std::string> calls{toolCall(1, "reset", nlohmann::json::object())};
    std::ifstream keys(QUOBB_GOLDEN_DIR "/winning_game.keys");
    for (std::string line; std::getline(keys, line);) {
        calls.push_back(toolCall(static_cast<int>(calls.size()) + 1, "play", {{"command", line}}));
    }
    programs::mcp::Server server("bench");
    server.handle(initialize);
    for (auto _ : state) {
        for (const std::string& call : calls) benchmark::DoNotOptimize(server.handle(call));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(calls.size()));
}
BENCHMARK(mcpWinningGame)->Unit(benchmark::kMicrosecond);

}  // namespace
