#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace terminal_test {

// The real binary (--fast --mute) played in a pseudo-terminal of the given size and TERM:
// each line is typed once the game waits for a key with all it has to show sent.
struct PtyGame {
    std::string bytes;               // everything the game sent
    std::vector<std::size_t> waits;  // how much it had sent each time it waited for a key
    int status = -1;                 // its exit status
};
PtyGame playInPty(const char* term, int rows, int columns, const std::vector<std::string>& lines);

// The lines of the winning game, and the bytes of its plain text after the title (whose plain
// lines say a drawing in a few words: no measure of what drawing it takes).
std::vector<std::string> winningGameLines();
std::size_t winningGamePlainBytes();

}  // namespace terminal_test
