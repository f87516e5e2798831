// Writes the state reader's seed corpus: the states of real play (the golden games' title,
// prompts, typed-ahead keys and ends), one file each, into the folder given first, from the
// key files given after it.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "saved_state_checks.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_state_corpus FOLDER GAME.keys...\n");
        return 2;
    }
    std::vector<std::vector<std::string>> games;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::vector<std::string>& lines = games.emplace_back();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const std::vector<std::string> states = saved_state::realStates(games);
    // Every fourth: enough to seed every kind of moment without a long first pass.
    for (std::size_t i = 0; i < states.size(); i += 4) {
        const std::string path = std::string(argv[1]) + "/state_" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out << states[i];
        if (!out) {
            std::fprintf(stderr, "fuzz_state_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
