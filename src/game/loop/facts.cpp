#include "game/loop/facts.h"

#include "game/commands/commands.h"

namespace game {

const std::vector<std::string>& candidateActions() {
    static const std::vector<std::string> candidates = [] {
        std::vector<std::string> lines{"N", "S", "E", "W", "U", "D", "INV"};
        for (std::string_view verb : {"TAKE", "DROP", "EXAMINE", "DEPOSIT"}) {
            for (world::ItemId item = world::firstItem; item <= world::lastItem; ++item) {
                lines.push_back(std::string(verb) + " " + std::string(world::itemName(item)));
            }
        }
        for (std::string_view phrase : commands::equipmentPhrases()) lines.emplace_back(phrase);
        lines.emplace_back("WIN");
        return lines;
    }();
    return candidates;
}

}  // namespace game
