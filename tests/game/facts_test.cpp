// The verbs a program is told: read from the tables that take them, and named by the rules an
// agent is given (hand-written prose) exactly, none left out and none the game does not know.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands/commands.h"
#include "game/endgame/endgame.h"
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

// Every word a line can begin with, from the tables: each spelling of the room table's words
// and each verb with the upper-case words of its spelling.
std::set<std::string> tableWords() {
    std::set<std::string> words;
    for (const world::Spelling& spelling : world::spellings()) {
        words.emplace(spelling.shortForm);
        words.emplace(spelling.longForm);
    }
    for (const game::Verb& verb : game::verbs()) words.merge(upperWords(verb.spelled));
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

TEST(Facts, EachVerbIsOnceAndEachItemVerbsLinesAreCandidates) {
    std::set<std::string> seen;
    for (const game::Verb& verb : game::verbs()) {
        EXPECT_TRUE(seen.insert(verb.word).second) << verb.word;
        EXPECT_TRUE(verb.spelled.starts_with(verb.word)) << verb.spelled;
    }
    EXPECT_FALSE(seen.contains(std::string(commands::verbs::get))) << "GET is only refused";
    const std::vector<std::string>& candidates = game::candidateActions();
    const auto has = [&](const std::string& line) {
        return std::find(candidates.begin(), candidates.end(), line) != candidates.end();
    };
    std::vector<std::string_view> itemVerbs(commands::itemVerbs.begin(), commands::itemVerbs.end());
    itemVerbs.push_back(endgame::depositVerb);
    for (std::string_view verb : itemVerbs) {
        EXPECT_TRUE(seen.contains(std::string(verb))) << verb;
        for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
            EXPECT_TRUE(has(std::string(verb) + " " + std::string(world::itemName(item)))) << verb;
        }
    }
    for (std::string_view phrase : commands::equipmentPhrases()) EXPECT_TRUE(has(std::string(phrase))) << phrase;
    EXPECT_TRUE(has(std::string(endgame::winCommand)));
    EXPECT_TRUE(has(std::string(commands::verbs::inventory)));
}

// What the MCP server's play tool says can be typed, as the tables give it.
TEST(Facts, TheCommandSummaryIsTheTables) {
    EXPECT_EQ(game::commandSummary(),
              "N S E W U D, L, INV, TAKE x, DROP x, EXAMINE x, REMOVE x, WEAR x, PUT x ON y, GAS x, DEPOSIT x, WIN");
}

}  // namespace
