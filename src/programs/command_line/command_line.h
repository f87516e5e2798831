#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace programs::command_line {

// What the command line asks of the program.
struct ProgramOptions {
    bool fast = false;         // virtual time, no sound
    bool mute = false;         // no sound, real time
    bool plain = false;        // plain text lines
    bool window = false;       // a window of its own, drawn as the text mode did
    bool skipTitle = false;    // straight to the first room
    bool caps = false;         // letters typed are taken as upper case, as with Caps Lock
    int volume = 50;           // loudness of the music, 0 to 100
    bool flatSpeaker = false;  // the exact square waves rather than a small speaker's voice
    std::string wavPath;       // where to record everything the game plays; "" for nowhere
    std::string record;        // a file for every key and its time; "" for none
    std::string replay;        // a recording whose keys are played in place of the keyboard; "" for none
    std::string continuePath;  // a saved game, played on and kept; "" for none
    bool resume = false;       // the last game kept by the terminal or the window, played on
    bool noSave = false;       // nothing of the game kept
    bool mcp = false;          // a Model Context Protocol server on stdin and stdout
    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// The program stops before the game: with this status, after writing these texts.
struct EarlyExit {
    int status = 0;
    std::string out;  // for stdout
    std::string err;  // for stderr
    friend bool operator==(const EarlyExit&, const EarlyExit&) = default;
};

// Reads argv[1] to argv[argc - 1]; `version` is what --version tells. Writes nothing.
std::variant<ProgramOptions, EarlyExit> parseCommandLine(int argc, const char* const* argv, std::string_view version);

}  // namespace programs::command_line
