// The status table: each field's value read from a digest (what the Python module makes its
// info from) is the value read from the result (what the MCP server gives), at every step of
// games that win, die and wander; and the names are distinct.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/loop/facts.h"
#include "session/status_fields.h"

namespace {

using session::DigestForm;
using session::FieldType;
using session::StatusField;

// A field's digest value spelled as its result value would be, for comparing the two.
session::FieldValue undigested(const StatusField& field, const session::ResultDigest& digest,
                               std::vector<std::string_view>& names) {
    const int value = field.digested(digest);
    switch (field.form) {
        case DigestForm::Number: return value;
        case DigestForm::Flag: return value != 0;
        case DigestForm::Room:
            return value < 0 ? std::string_view{} : session::roomTitle(static_cast<game::world::RoomId>(value));
        case DigestForm::Items: names = session::itemsOf(static_cast<std::uint16_t>(value)); return &names;
        case DigestForm::Progress: names = session::progressOf(static_cast<std::uint16_t>(value)); return &names;
    }
    return {};
}

void expectSame(const StatusField& field, const session::StepResult& result, const std::string& where) {
    std::vector<std::string_view> names;
    const session::FieldValue direct = field.value(result);
    const session::FieldValue digested = undigested(field, session::digestOf(result, {}), names);
    ASSERT_EQ(direct.index(), digested.index()) << field.name << " at " << where;
    if (const auto* list = std::get_if<const std::vector<std::string_view>*>(&direct)) {
        EXPECT_EQ(**list, *std::get<const std::vector<std::string_view>*>(digested)) << field.name << " at " << where;
    } else {
        EXPECT_TRUE(direct == digested) << field.name << " at " << where;
    }
}

TEST(StatusFields, EachFieldReadsTheSameFromTheDigestAsFromTheResult) {
    struct Game {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<Game> games{{"win", {}}, {"wander", {"TAKE GLASS", "N", "XYZZY", "TAKE SWORD", "S", "INV", "D"}}};
    for (const std::string_view line : game::walkthrough()) games[0].lines.emplace_back(line);
    // A ride without the milk on the stairs: a death.
    Game death{"death", {}};
    std::ifstream keys(std::string(QUOBB_GOLDEN_DIR) + "/ride_without_milk_is_stabbed.keys");
    for (std::string line; std::getline(keys, line);) death.lines.push_back(line);
    ASSERT_FALSE(death.lines.empty());
    games.push_back(death);
    for (const Game& played : games) {
        session::Session game({.skipTitle = true});
        for (const StatusField& field : session::statusFields) {
            expectSame(field, game.status(session::Detail::LinesOnly), played.name + " at the start");
        }
        for (std::size_t i = 0; i < played.lines.size() && !game.done(); ++i) {
            const session::StepResult result = game.step(played.lines[i], session::Detail::LinesOnly);
            for (const StatusField& field : session::statusFields) {
                expectSame(field, result, played.name + " line " + std::to_string(i));
            }
        }
        EXPECT_EQ(game.done(), played.name != "wander") << played.name;
    }
}

// The rules an agent is told name the status's fields in prose: each of the table's, in its
// order, and no other.
TEST(StatusFields, TheRulesNameEveryFieldInTheTablesOrder) {
    const std::string_view rules = game::howToPlay;
    constexpr std::string_view opening = "its status: ";
    const std::size_t start = rules.find(opening);
    ASSERT_NE(start, std::string_view::npos);
    const std::size_t end = rules.find(". ", start);
    // The words of the list, less its prose: "and", and "once done" (when exit_status comes).
    std::vector<std::string> named;
    std::string word;
    bool afterOnce = false;
    const auto endWord = [&] {
        if (!word.empty() && word != "and" && word != "once" && !afterOnce) named.push_back(word);
        if (!word.empty()) afterOnce = word == "once";
        word.clear();
    };
    for (char c : rules.substr(start + opening.size(), end - start - opening.size())) {
        if (c == '_' || (c >= 'a' && c <= 'z')) {
            word += c;
        } else {
            endWord();
        }
    }
    endWord();
    std::vector<std::string> fields;
    for (const StatusField& field : session::statusFields) fields.emplace_back(field.name);
    EXPECT_EQ(named, fields);
}

TEST(StatusFields, NamesAreDistinctAndEachFormFitsItsType) {
    std::set<std::string_view> names;
    for (const StatusField& field : session::statusFields) {
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
        EXPECT_FALSE(field.description.empty()) << field.name;
        const bool fits = field.type == FieldType::Integer   ? field.form == DigestForm::Number
                          : field.type == FieldType::Boolean ? field.form == DigestForm::Flag
                          : field.type == FieldType::Text
                              ? field.form == DigestForm::Room
                              : field.form == DigestForm::Items || field.form == DigestForm::Progress;
        EXPECT_TRUE(fits) << field.name;
    }
}

}  // namespace
