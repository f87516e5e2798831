#include "game/loop/facts.h"

#include "game/commands/commands.h"
#include "game/commands/verbs.h"
#include "game/world/room_table.h"

namespace game {

const std::string& commandSummary() {
    static const std::string made = [] {
        std::string text;
        for (const world::Spelling& s : world::wordSpellings) {
            if (s.word != world::Word::Look) text.append(text.empty() ? "" : " ").append(s.shortForm);
        }
        for (const world::Spelling& s : world::wordSpellings) {
            if (s.word == world::Word::Look) text.append(", ").append(s.shortForm);
        }
        for (const commands::Verb* verb : commands::listedVerbs) {
            text.append(", ").append(verb->word);
            if (!verb->object.empty()) text.append(" ").append(verb->object);
        }
        return text;
    }();
    return made;
}

const std::vector<std::string>& candidateActions() {
    static const std::vector<std::string> candidates = [] {
        std::vector<std::string> lines;
        for (const world::Spelling& s : world::wordSpellings) {
            if (s.word != world::Word::Look) lines.emplace_back(s.shortForm);
        }
        lines.emplace_back(commands::verbs::inventory.word);
        for (const commands::Verb* verb :
             {&commands::verbs::take, &commands::verbs::drop, &commands::verbs::examine, &commands::verbs::deposit}) {
            for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
                lines.push_back(std::string(verb->word) + " " + std::string(world::itemName(item)));
            }
        }
        for (std::string_view phrase : commands::equipmentPhrases()) lines.emplace_back(phrase);
        lines.emplace_back(commands::verbs::win.word);
        return lines;
    }();
    return candidates;
}

}  // namespace game
