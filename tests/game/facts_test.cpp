// The verbs a program is told: read from the tables that take them, and named by the rules an
// agent is given (hand-written prose) exactly, none left out and none the game does not know.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands/verbs.h"
#include "game/loop/facts.h"
#include "game/world/room_table.h"

namespace {

// The upper-case words of a text, blanks, commas and brackets between them ("PUT x ON y"
// gives PUT and ON).
std::set<std::string> upperWords(std::string_view text) {
    std::set<std::string> words;
    std::string word;
    const auto end = [&] {
        if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return std::isupper(c) != 0; })) {
            words.insert(word);
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '.') {
            end();
        } else {
            word += c;
        }
    }
    end();
    return words;
}

// A verb as a player types it: "TAKE x", "PUT x ON y", "INV".
std::string typed(const game::commands::Verb& verb) {
    std::string text(verb.word);
    if (!verb.object.empty()) text.append(" ").append(verb.object);
    return text;
}

// Every word a line can begin with, from the tables: each spelling of the room table's words
// and each listed verb with the upper-case words of its object ("ON").
std::set<std::string> tableWords() {
    std::set<std::string> words;
    for (const game::world::Spelling& spelling : game::world::wordSpellings) {
        words.emplace(spelling.shortForm);
        words.emplace(spelling.longForm);
    }
    for (const game::commands::Verb* verb : game::commands::listedVerbs) words.merge(upperWords(typed(*verb)));
    return words;
}

TEST(Facts, TheRulesNameEveryCommandTheGameTakesAndNoOther) {
    const std::string_view rules = game::howToPlay;
    constexpr std::string_view opening = "The commands: ";
    const std::size_t start = rules.find(opening);
    ASSERT_NE(start, std::string_view::npos) << "the rules list the commands";
    const std::size_t end = rules.find(". ", start);
    const std::string_view list = rules.substr(start + opening.size(), end - start - opening.size());
    EXPECT_EQ(upperWords(list), tableWords()) << list;
}

// What the MCP server's play tool says can be typed: every direction, L and every verb
// --help lists, as typed, in its order.
TEST(Facts, TheCommandSummaryIsTheTables) {
    EXPECT_EQ(game::commandSummary(),
              "N S E W U D, L, TAKE x, DROP x, EXAMINE x, INV, PUT x ON y, WEAR x, REMOVE x, GAS x, DEPOSIT x, WIN");
}

}  // namespace
