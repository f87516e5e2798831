#include "game/command_line.h"

#include <array>
#include <charconv>
#include <optional>

namespace game {

namespace {

constexpr std::string_view usage =
    "usage: quobb [--fast] [--mute] [--plain] [--volume N] [--help] [--version]\n";

constexpr std::string_view help =
    "QUOBB VELDRAKE, a text adventure for an 80x25 colour screen.\n"
    "\n"
    "  --fast       virtual time: no waits and no sound (for testing and replays)\n"
    "  --mute       no sound; the game keeps its pace\n"
    "  --plain      plain text lines on stdout, no terminal control (also used\n"
    "               whenever stdin or stdout is not a terminal)\n"
    "  --volume N   loudness of the music, 0 to 100 (default 50)\n"
    "  --help       this text\n"
    "  --version    the version\n";

// A mistake on the command line: status 2, the reason and the usage on stderr.
EarlyExit mistake(std::string_view reason) {
    return {2, "", "quobb: " + std::string(reason) + "\n" + std::string(usage)};
}

std::optional<int> parseVolume(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

// What an option does: changes the options, or ends the program early.
using Action = std::optional<EarlyExit> (*)(ProgramOptions&, std::string_view value, std::string_view version);

std::optional<EarlyExit> setFast(ProgramOptions& o, std::string_view, std::string_view) { o.fast = true; return {}; }
std::optional<EarlyExit> setMute(ProgramOptions& o, std::string_view, std::string_view) { o.mute = true; return {}; }
std::optional<EarlyExit> setPlain(ProgramOptions& o, std::string_view, std::string_view) { o.plain = true; return {}; }
std::optional<EarlyExit> setVolume(ProgramOptions& o, std::string_view value, std::string_view) {
    const std::optional<int> volume = parseVolume(value);
    if (!volume) return mistake("--volume takes a whole number from 0 to 100");
    o.volume = *volume;
    return {};
}
std::optional<EarlyExit> showHelp(ProgramOptions&, std::string_view, std::string_view) {
    return EarlyExit{0, std::string(usage) + std::string(help), ""};
}
std::optional<EarlyExit> showVersion(ProgramOptions&, std::string_view, std::string_view version) {
    return EarlyExit{0, "quobb " + std::string(version) + "\n", ""};
}

struct OptionRow {
    std::string_view name;
    bool takesValue;  // as the next argument, or after "=" in the same one
    Action action;
};

// Every option; an argument that names none is a mistake. Options act in the order given.
//   name         value  action
constexpr std::array<OptionRow, 7> optionRows{{
    {"--fast",    false, setFast},
    {"--mute",    false, setMute},
    {"--plain",   false, setPlain},
    {"--volume",  true,  setVolume},
    {"--help",    false, showHelp},
    {"-h",        false, showHelp},
    {"--version", false, showVersion},
}};

}  // namespace

std::variant<ProgramOptions, EarlyExit> parseCommandLine(int argc, const char* const* argv,
                                                         std::string_view version) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const OptionRow* found = nullptr;
        std::string_view value;
        for (const OptionRow& row : optionRows) {
            if (arg == row.name) {
                found = &row;
                // A missing value reads as an empty one, which every value check refuses.
                if (row.takesValue && i + 1 < argc) value = argv[++i];
                break;
            }
            if (row.takesValue && arg.size() > row.name.size() && arg.starts_with(row.name) &&
                arg[row.name.size()] == '=') {
                found = &row;
                value = arg.substr(row.name.size() + 1);
                break;
            }
        }
        if (found == nullptr) return mistake("unknown option: " + std::string(arg));
        if (std::optional<EarlyExit> exit = found->action(options, value, version)) return *exit;
    }
    return options;
}

}  // namespace game
