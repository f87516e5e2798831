#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "session/batch.h"
#include "session/session.h"

namespace session {

// A game's status as every program gives it (the Python module's info, the MCP server's
// status): one row a field, in the order a program that keeps an order gives them. The
// programs only turn the values into their own objects, so the names, the types and what
// each means are said here once (the MCP server's output schema is made of them, and the
// Python module's info dicts, its status_fields() and the package's INFO_KEYS).

enum class FieldType : std::uint8_t { Integer, Boolean, Text, TextList };

// A field's value, borrowed from the result it was read from.
using FieldValue = std::variant<int, bool, std::string_view, const std::vector<std::string_view>*>;

// How a batch's digest holds a field, for a program that makes its values from digests (the
// Python module, which makes each item set's tuple once): a number, a flag (0 or 1), a room
// (its RoomId, -1 for none), a mask of items or a mask of progress rows.
enum class DigestForm : std::uint8_t { Number, Flag, Room, Items, Progress };

struct StatusField {
    std::string_view name;
    FieldType type;
    FieldValue (*value)(const StepResult&);
    DigestForm form;
    int (*digested)(const ResultDigest&);
    std::string_view description;
};

// Every field is in every status, so that a batch of them has the same keys throughout. The
// score is a whole number in every game there is (deposits of 20, 50, 20 and 10).
//   name, type, value, how a digest holds it, description
inline constexpr std::array<StatusField, 10> statusFields{{
    {"score", FieldType::Integer, [](const StepResult& r) -> FieldValue { return static_cast<int>(r.score); },
     DigestForm::Number, [](const ResultDigest& d) -> int { return d.score; },
     "Points so far, 0 to max_score; only the deposits downstairs give any."},
    {"max_score", FieldType::Integer, [](const StepResult& r) -> FieldValue { return r.maxScore; }, DigestForm::Number,
     [](const ResultDigest& d) -> int { return d.maxScore; }, "The score at which WIN wins: 100."},
    {"moves", FieldType::Integer, [](const StepResult& r) -> FieldValue { return r.moves; }, DigestForm::Number,
     [](const ResultDigest& d) -> int { return d.moves; },
     "Command lines read since the game began, an unknown or empty line too."},
    {"room", FieldType::Text, [](const StepResult& r) -> FieldValue { return roomTitle(r.room); }, DigestForm::Room,
     [](const ResultDigest& d) -> int { return d.room; },
     "The room as the game prints it, its banner's first line (\"THE TOP OF THE STAIRS\"); empty before the "
     "first room."},
    {"inventory", FieldType::TextList, [](const StepResult& r) -> FieldValue { return &r.inventory; },
     DigestForm::Items, [](const ResultDigest& d) -> int { return d.inventory; },
     "The items carried, by the names the commands take (\"SWORD\"), in the game's order."},
    {"items_here", FieldType::TextList, [](const StepResult& r) -> FieldValue { return &r.itemsHere; },
     DigestForm::Items, [](const ResultDigest& d) -> int { return d.itemsHere; },
     "The items lying in the room, by the names the commands take, in the game's order."},
    {"progress", FieldType::TextList, [](const StepResult& r) -> FieldValue { return &r.progress; },
     DigestForm::Progress, [](const ResultDigest& d) -> int { return d.progress; },
     "The steps on the way to a win that hold now, by name (\"shuttle_carried\", \"ride_survived\", "
     "\"deposited_pipe\"), in the order of the game's progress table: what the ride checks, the ride survived, "
     "each deposit."},
    {"done", FieldType::Boolean, [](const StepResult& r) -> FieldValue { return r.done; }, DigestForm::Flag,
     [](const ResultDigest& d) -> int { return d.done ? 1 : 0; },
     "The game has ended, by a win, a death or the end of input."},
    {"won", FieldType::Boolean, [](const StepResult& r) -> FieldValue { return r.won; }, DigestForm::Flag,
     [](const ResultDigest& d) -> int { return d.won ? 1 : 0; },
     "The game was won: WIN typed at 100 points. What tells a win from a death."},
    {"exit_status", FieldType::Integer, [](const StepResult& r) -> FieldValue { return r.exitStatus; },
     DigestForm::Number, [](const ResultDigest& d) -> int { return d.exitStatus; },
     "The status the program exits with: 0 for a win, a death and the end of input alike (won tells them "
     "apart), and 0 while the game goes on (done tells whether it has ended)."},
}};

}  // namespace session
