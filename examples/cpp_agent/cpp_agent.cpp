// A C++ agent: finds a winning game from scratch by a best-first search over the session's
// states, then plays it on a fresh game and prints its score.
//
// The search knows nothing of the game beyond what the session tells any program: the
// commands that change the world here (validActions), a hash of the world (stateHash),
// saved states (state/restore), the progress list, the score and what is carried. It prefers
// the states with more of the game's progress done (each item the ride needs, each
// preparation of the shuttle, the ride survived, each deposit), then the higher score, then
// more items carried, then the shallower: an adventure pays for gathering things, and
// dropping them is rarely the way on.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <queue>
#include <string>
#include <unordered_set>
#include <vector>

#include "session/session.h"

namespace {

// A state found, as the line that led to it from its parent: a saved state holds the
// screen too, some kilobytes, and replaying a few dozen lines costs less than listing the
// valid actions once.
struct Node {
    std::shared_ptr<const Node> parent;  // null at the start
    std::string line;
};

struct Entry {
    std::size_t progress;
    float score;
    std::size_t carried;
    int depth;
    std::uint64_t order;  // first found, first taken among equals
    std::shared_ptr<const Node> node;

    // std::priority_queue takes the greatest first.
    bool operator<(const Entry& other) const {
        if (progress != other.progress) return progress < other.progress;
        if (score != other.score) return score < other.score;
        if (carried != other.carried) return carried < other.carried;
        if (depth != other.depth) return depth > other.depth;
        return order > other.order;
    }
};

std::vector<std::string> linesTo(const Node* node) {
    std::vector<std::string> lines;
    for (; node->parent; node = node->parent.get()) lines.push_back(node->line);
    return {lines.rbegin(), lines.rend()};
}

const session::Options options{.skipTitle = true};

// The lines of a won game, or none if `maxExpansions` states were expanded without one.
std::vector<std::string> searchForWin(std::size_t maxExpansions, std::size_t& expansions) {
    session::Session game(options);
    game.reset(options, session::Detail::LinesOnly);
    const std::string start = game.state();

    std::unordered_set<std::uint64_t> seen{game.stateHash()};
    std::priority_queue<Entry> frontier;
    std::uint64_t order = 0;
    frontier.push({0, 0, 0, 0, order++, std::make_shared<const Node>()});
    for (expansions = 0; !frontier.empty() && expansions < maxExpansions; ++expansions) {
        const Entry entry = frontier.top();
        frontier.pop();
        game.restore(start);
        for (const std::string& line : linesTo(entry.node.get())) game.step(line, session::Detail::LinesOnly);
        const std::string here = game.state();
        for (const std::string& line : game.validActions()) {
            game.restore(here);
            const session::StepResult result = game.step(line, session::Detail::LinesOnly);
            auto node = std::make_shared<const Node>(Node{entry.node, line});
            if (result.won) return linesTo(node.get());
            if (result.done || !seen.insert(game.stateHash()).second) continue;  // a death, or been here
            frontier.push({result.progress.size(), result.score, result.inventory.size(), entry.depth + 1, order++,
                           std::move(node)});
        }
    }
    return {};
}

}  // namespace

int main() {
    std::size_t expansions = 0;
    const std::vector<std::string> lines = searchForWin(200'000, expansions);
    if (lines.empty()) {
        std::printf("no win found in %zu states\n", expansions);
        return 1;
    }
    std::printf("a win in %zu lines, found by expanding %zu states:\n", lines.size(), expansions);

    // Played again on a game of its own, as a player would type it.
    session::Session game(options);
    session::StepResult result = game.reset(options, session::Detail::LinesOnly);
    for (const std::string& line : lines) {
        result = game.step(line, session::Detail::LinesOnly);
        std::printf("> %s\n", line.c_str());
    }
    std::printf("score %g of %d, %s\n", result.score, result.maxScore, result.won ? "won" : "not won");
    return result.won && result.score == static_cast<float>(result.maxScore) ? 0 : 1;
}
