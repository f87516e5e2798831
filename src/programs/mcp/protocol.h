#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "programs/mcp/json_rpc.h"
#include "programs/mcp/tools.h"

// The Model Context Protocol's methods: the lifecycle (initialize, ping), the versions and
// the capabilities, and the tools and prompts behind them.
namespace programs::mcp {

// The protocol versions this server speaks, newest first: a client asking for one of them
// gets it, any other client gets the newest.
inline constexpr std::array<std::string_view, 4> protocolVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                  "2024-11-05"};

class Protocol : public jsonrpc::Endpoint {
public:
    // `version` is the program's own, told at initialize.
    Protocol(std::string_view version, Games& games);

    jsonrpc::json request(const std::string& method, const jsonrpc::json& params) override;
    std::optional<std::string> batchRefusal() const override;

    // The version agreed at initialize; empty before.
    const std::string& protocolVersion() const { return protocolVersion_; }

private:
    jsonrpc::json initialize(const jsonrpc::json& params);

    std::string version_;
    std::string protocolVersion_;
    Games& games_;
};

}  // namespace programs::mcp
