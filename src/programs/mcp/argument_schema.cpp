#include "programs/mcp/argument_schema.h"

#include <algorithm>
#include <array>
#include <limits>

#include "programs/mcp/json_rpc.h"

namespace programs::mcp::argument_schema {

namespace {

using jsonrpc::inQuotes;

// The keywords held, by where they stand; the annotations only describe.
constexpr std::array objectKeywords{"type", "properties", "required", "additionalProperties", "description"};
constexpr std::array propertyKeywords{"type", "minLength", "maxLength", "description", "title", "default"};
constexpr std::array propertyTypes{"string", "boolean", "integer", "number"};

template <std::size_t n>
bool among(const std::array<const char*, n>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool ofType(const json& value, std::string_view type) {
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "integer") return value.is_number_integer();
    return value.is_number();  // "number"
}

std::string article(std::string_view type) { return (type == "integer" ? "an " : "a ") + std::string(type); }

// JSON Schema counts a string's length in characters, not bytes.
std::size_t codePoints(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string refusal(const std::string& why) { return "Invalid arguments: " + why + "."; }

std::optional<std::string> lengthProblem(const json& property, const std::string& value, const std::string& argument) {
    const std::size_t length = codePoints(value);
    const std::size_t least = property.value("minLength", std::size_t{0});
    const std::size_t most = property.value("maxLength", std::numeric_limits<std::size_t>::max());
    if (length >= least && length <= most) return std::nullopt;
    const std::string bounds = !property.contains("maxLength") ? "at least " + std::to_string(least)
                               : !property.contains("minLength")
                                   ? "at most " + std::to_string(most)
                                   : std::to_string(least) + " to " + std::to_string(most);
    return refusal(argument + " must be " + bounds + " characters long, not " + std::to_string(length));
}

}  // namespace

std::optional<std::string> problem(const json& schema, const json& arguments, std::string_view tool) {
    const std::string of = " of " + std::string(tool);
    const json& properties = schema.at("properties");
    for (const json& name : schema.value("required", json::array())) {
        if (!arguments.contains(name.get<std::string>())) {
            return refusal("the argument " + inQuotes(name.get<std::string>()) + of + " is missing");
        }
    }
    for (const auto& [name, value] : arguments.items()) {
        const auto property = properties.find(name);
        if (property == properties.end()) {
            if (schema.value("additionalProperties", true)) continue;
            std::string known;
            for (const auto& [key, unused] : properties.items()) known += (known.empty() ? "" : ", ") + inQuotes(key);
            return refusal(std::string(tool) + " takes no argument " + inQuotes(name) + " (" +
                           (known.empty() ? std::string("it takes none") : "it takes " + known) + ")");
        }
        const std::string argument = "the argument " + inQuotes(name) + of;
        const std::string type = property->at("type").get<std::string>();
        if (!ofType(value, type)) {
            return refusal(argument + " must be " + article(type) + ", not " + jsonrpc::typeOf(value));
        }
        if (value.is_string()) {
            if (auto wrong = lengthProblem(*property, value.get_ref<const std::string&>(), argument)) return wrong;
        }
    }
    return std::nullopt;
}

std::optional<std::string> unheldKeyword(const json& schema) {
    if (!schema.is_object()) return "the schema itself, not an object";
    for (const auto& [keyword, value] : schema.items()) {
        if (!among(objectKeywords, keyword)) return keyword;
    }
    if (schema.value("type", json()) != "object") return "type";
    if (!schema.contains("properties") || !schema["properties"].is_object()) return "properties";
    if (schema.contains("additionalProperties") && !schema["additionalProperties"].is_boolean()) {
        return "additionalProperties";
    }
    for (const auto& [name, property] : schema["properties"].items()) {
        const std::string at = "properties/" + name + "/";
        if (!property.is_object()) return at;
        for (const auto& [keyword, value] : property.items()) {
            if (!among(propertyKeywords, keyword)) return at + keyword;
        }
        const json type = property.value("type", json());
        if (!type.is_string() || !among(propertyTypes, type.get<std::string>())) return at + "type";
        for (const char* bound : {"minLength", "maxLength"}) {
            if (property.contains(bound) && !property[bound].is_number_unsigned()) return at + bound;
        }
    }
    for (const json& name : schema.value("required", json::array())) {
        if (!name.is_string() || !schema["properties"].contains(name.get<std::string>())) return "required";
    }
    return std::nullopt;
}

}  // namespace programs::mcp::argument_schema
