#include "game/loop/facts.h"

#include <algorithm>

#include "game/commands/commands.h"
#include "game/endgame/endgame.h"
#include "game/world/room_table.h"

namespace game {

namespace {

bool isItemName(std::string_view word) {
    for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
        if (world::itemName(item) == word) return true;
    }
    return false;
}

// A phrase as a player is told it: its item names as x, then y ("PUT x ON y").
std::string spelledPhrase(std::string_view phrase) {
    std::string spelled;
    char placeholder = 'x';
    for (std::size_t start = 0; start <= phrase.size();) {
        const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
        const std::string_view word = phrase.substr(start, end - start);
        if (!spelled.empty()) spelled += ' ';
        if (start > 0 && isItemName(word)) {
            spelled += placeholder++;
        } else {
            spelled += word;
        }
        start = end + 1;
    }
    return spelled;
}

std::string itemVerb(std::string_view verb) { return std::string(verb) + " x"; }

}  // namespace

const std::vector<Verb>& verbs() {
    static const std::vector<Verb> made = [] {
        std::vector<Verb> rows{{std::string(commands::verbs::inventory), std::string(commands::verbs::inventory)}};
        for (std::string_view verb : commands::itemVerbs) rows.push_back({std::string(verb), itemVerb(verb)});
        for (std::string_view phrase : commands::equipmentPhrases()) {
            const std::string word(phrase.substr(0, phrase.find(' ')));
            const bool told = std::any_of(rows.begin(), rows.end(), [&](const Verb& row) { return row.word == word; });
            if (!told) rows.push_back({word, spelledPhrase(phrase)});
        }
        rows.push_back({std::string(endgame::depositVerb), itemVerb(endgame::depositVerb)});
        rows.push_back({std::string(endgame::winCommand), std::string(endgame::winCommand)});
        return rows;
    }();
    return made;
}

const std::string& commandSummary() {
    static const std::string made = [] {
        std::string text;
        for (const world::Spelling& spelling : world::spellings()) {
            if (spelling.word == world::Word::Look) continue;
            text.append(text.empty() ? "" : " ").append(spelling.shortForm);
        }
        for (const world::Spelling& spelling : world::spellings()) {
            if (spelling.word == world::Word::Look) text.append(", ").append(spelling.shortForm);
        }
        for (const Verb& verb : verbs()) text.append(", ").append(verb.spelled);
        return text;
    }();
    return made;
}

const std::vector<std::string>& candidateActions() {
    static const std::vector<std::string> candidates = [] {
        std::vector<std::string> lines;
        for (const world::Spelling& spelling : world::spellings()) {
            if (spelling.word != world::Word::Look) lines.emplace_back(spelling.shortForm);
        }
        lines.emplace_back(commands::verbs::inventory);
        std::vector<std::string_view> itemVerbs(commands::itemVerbs.begin(), commands::itemVerbs.end());
        itemVerbs.push_back(endgame::depositVerb);
        for (std::string_view verb : itemVerbs) {
            for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
                lines.push_back(std::string(verb) + " " + std::string(world::itemName(item)));
            }
        }
        for (std::string_view phrase : commands::equipmentPhrases()) lines.emplace_back(phrase);
        lines.emplace_back(endgame::winCommand);
        return lines;
    }();
    return candidates;
}

}  // namespace game
