#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A tool's arguments held to the input schema that tools/list shows for it, so that what the
// listing promises and what a call takes cannot part. The schemas are JSON Schema, of the
// keywords below only: a schema that uses another is refused by `unheldKeyword`, and a test
// holds every tool's schema to it.
namespace programs::mcp::argument_schema {

using json = nlohmann::json;

// What is wrong with `arguments`, naming the first argument that `schema` does not take
// (missing, unknown, of the wrong type or length), as a sentence for the model; nothing when
// `schema` takes them all. `tool` names the tool in the message.
std::optional<std::string> problem(const json& schema, const json& arguments, std::string_view tool);

// The first keyword or type in `schema` that `check` would not hold ("properties/x/pattern"),
// or nothing when it holds them all.
std::optional<std::string> unheldKeyword(const json& schema);

}  // namespace programs::mcp::argument_schema
