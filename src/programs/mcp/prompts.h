#pragma once

#include <nlohmann/json.hpp>

// The server's prompts: texts a client hands its model, here the rules of the game's input.
namespace programs::mcp::prompts {

using json = nlohmann::json;

// The result of prompts/list.
json list();

// The result of prompts/get for its params; an unknown prompt or an argument it does not
// take throws jsonrpc::Error (invalid params).
json get(const json& params);

}  // namespace programs::mcp::prompts
