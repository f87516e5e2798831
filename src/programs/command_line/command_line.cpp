#include "programs/command_line/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "console/exit_status.h"
#include "game/commands/verbs.h"
#include "game/world/room_table.h"

namespace programs::command_line {

namespace {

constexpr std::string_view title = "QUOBB VELDRAKE, a text adventure for an 80x25 colour screen.\n";

std::optional<int> parseVolume(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

EarlyExit mistake(std::string_view reason);
std::string usage();
std::string help();

// What an option does: changes the options, or ends the program early.
using Action = std::optional<EarlyExit> (*)(ProgramOptions&, std::string_view value, std::string_view version);

// An option that is on or off.
template <bool ProgramOptions::*flag>
std::optional<EarlyExit> set(ProgramOptions& o, std::string_view, std::string_view) {
    o.*flag = true;
    return {};
}
// An option that takes a file's name. A value like "--fast" is an option that came too soon,
// not a file to create or to read.
std::optional<EarlyExit> setFile(std::string& file, std::string_view value, std::string_view need) {
    if (value.empty() || value.front() == '-') return mistake(need);
    file = value;
    return {};
}
std::optional<EarlyExit> setWav(ProgramOptions& o, std::string_view value, std::string_view) {
    // "-" alone is standard output, as tools take it.
    if (value == "-") {
        o.wavPath = value;
        return {};
    }
    return setFile(o.wavPath, value, "--wav takes the name of the file to write, or - for standard output");
}
std::optional<EarlyExit> setRecord(ProgramOptions& o, std::string_view value, std::string_view) {
    return setFile(o.record, value, "--record takes the name of a file to write");
}
std::optional<EarlyExit> setReplay(ProgramOptions& o, std::string_view value, std::string_view) {
    return setFile(o.replay, value, "--replay takes the name of a recording");
}
std::optional<EarlyExit> setContinue(ProgramOptions& o, std::string_view value, std::string_view) {
    return setFile(o.continuePath, value, "--continue takes the name of the file that keeps the game");
}
std::optional<EarlyExit> setVolume(ProgramOptions& o, std::string_view value, std::string_view) {
    const std::optional<int> volume = parseVolume(value);
    if (!volume) return mistake("--volume takes a whole number from 0 to 100");
    o.volume = *volume;
    return {};
}
std::optional<EarlyExit> setSpeaker(ProgramOptions& o, std::string_view value, std::string_view) {
    if (value != "small" && value != "flat") return mistake("--speaker takes small or flat");
    o.flatSpeaker = value == "flat";
    return {};
}
std::optional<EarlyExit> showHelp(ProgramOptions&, std::string_view, std::string_view) {
    return EarlyExit{0, usage() + std::string(title) + "\n" + help(), ""};
}
std::optional<EarlyExit> showVersion(ProgramOptions&, std::string_view, std::string_view version) {
    return EarlyExit{0, "quobb " + std::string(version) + "\n", ""};
}

struct OptionRow {
    std::string_view name;
    std::string_view value;  // what it takes, as the next argument or after "="; "" if nothing
    std::string_view help;   // its lines in --help, "\n" between them; "" leaves it unlisted
    Action action;
};

// Every option, in the order of the usage line and of --help; an argument that names none is
// a mistake. Options act in the order given, each as its row says.
//   name         val  help                                                            action
// clang-format off
constexpr std::array<OptionRow, 18> optionRows{{
    {"--fast",    "",  "virtual time: no waits and no sound (for testing and replays)", set<&ProgramOptions::fast>},
    {"--mute",    "",  "no sound; the game keeps its pace",                             set<&ProgramOptions::mute>},
    {"--plain",   "",  "plain text lines on stdout, no terminal control (also used\n"
                       "whenever stdin or stdout is not a terminal)",                   set<&ProgramOptions::plain>},
    {"--window",  "",  "the 80x25 screen in a window of its own, as the old machine\n"
                       "drew it (F11 or Alt+Enter: full screen; Ctrl+Q: quit)",         set<&ProgramOptions::window>},
    {"--skip-title", "", "no title: the game starts in the first room",                 set<&ProgramOptions::skipTitle>},
    {"--caps",    "",  "Caps Lock on: letters typed are taken as upper case",           set<&ProgramOptions::caps>},
    {"--volume",  "N", "loudness of the music, 0 to 100 (default 50)",                  setVolume},
    {"--speaker", "small|flat", "how the tones sound: small (the default) like a small\n"
                       "speaker, flat the exact square waves",                          setSpeaker},
    {"--wav",     "FILE", "also write all the sound to FILE, a 48 kHz mono WAV on the\n"
                       "game's clock (with --fast too, at once); - is standard output,\n"
                       "with --window only",                                            setWav},
    {"--record",  "FILE", "writes every key and its time to FILE, to be replayed",     setRecord},
    {"--replay",  "FILE", "plays the keys of a recording in place of the keyboard, at\n"
                       "its pace (at once with --fast)",                                setReplay},
    {"--continue", "FILE", "keeps the game in FILE: a game saved there is played again at\n"
                       "once and goes on from where it stopped; every key is saved",   setContinue},
    {"--resume",  "",  "goes on with the last game kept by the terminal or the window\n"
                       "(they keep the game in progress, as --continue does)",         set<&ProgramOptions::resume>},
    {"--no-save", "",  "the terminal and the window keep nothing of this game",       set<&ProgramOptions::noSave>},
    {"--mcp",     "",  "a Model Context Protocol server on stdin and stdout, for\n"
                       "programs that play (the other options are not used)",          set<&ProgramOptions::mcp>},
    {"--help",    "",  "this text",                                                     showHelp},
    {"-h",        "",  "",                                                              showHelp},
    {"--version", "",  "the version",                                                   showVersion},
}};
// clang-format on

// Help lines, options and verbs alike: two blanks, the option and its value (or the verb) in
// 14 columns, then its text; an option too long for its column stands on a line of its own,
// with its text below.
constexpr std::size_t helpColumn = 2 + 14;

std::string spelled(const OptionRow& row) {
    std::string text(row.name);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
    if (!row.value.empty()) text.append(" ").append(row.value);
    return text;
}

std::string usage() {
    std::string text = "usage: quobb";
    for (const OptionRow& row : optionRows) {
        if (!row.help.empty()) text += " [" + spelled(row) + "]";
    }
    return text + "\n";
}

std::string help() {
    std::string text;
    for (const OptionRow& row : optionRows) {
        if (row.help.empty()) continue;
        std::string head = "  " + spelled(row);
        if (head.size() >= helpColumn) {
            text += head + "\n";
            head.clear();
        }
        head.resize(helpColumn, ' ');
        std::string_view rest = row.help;
        for (std::string indent = head; !rest.empty(); indent = std::string(helpColumn, ' ')) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            text += indent + std::string(rest.substr(0, end)) + "\n";
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    // Deliberate: the game folds no case and answers nothing to a line it does not know.
    text += "\nCommands in upper case (or --caps); an unknown one: no answer, the > again:\n";
    const auto verbLine = [&text](const std::string& spelled, std::string_view what) {
        std::string head = "  " + spelled;
        head.resize(helpColumn, ' ');
        text += head + std::string(what) + "\n";
    };
    // The directions by their short spellings, their long ones in the text; then looking.
    std::string shortForms;
    std::string longForms;
    for (const game::world::Spelling& s : game::world::wordSpellings) {
        if (s.word == game::world::Word::Look) continue;
        shortForms.append(shortForms.empty() ? "" : " ").append(s.shortForm);
        longForms.append(longForms.empty() ? "" : ", ").append(s.longForm);
    }
    verbLine(shortForms, std::string(game::commands::goHelp) + " (" + longForms + " too)");
    const game::world::Spelling& look =
        *std::ranges::find(game::world::wordSpellings, game::world::Word::Look, &game::world::Spelling::word);
    verbLine(std::string(look.shortForm) + "  " + std::string(look.longForm), game::commands::lookHelp);
    for (const game::commands::Verb* verb : game::commands::listedVerbs) {
        std::string spelled(verb->word);
        if (!verb->object.empty()) spelled.append(" ").append(verb->object);
        verbLine(spelled, verb->help);
    }
    return text;
}

// A mistake on the command line: status 2, the reason and the usage on stderr.
EarlyExit mistake(std::string_view reason) {
    return {console::mistakeStatus, "", "quobb: " + std::string(reason) + "\n" + usage()};
}

}  // namespace

std::variant<ProgramOptions, EarlyExit> parseCommandLine(int argc, const char* const* argv, std::string_view version) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const OptionRow* found = nullptr;
        std::string_view value;
        for (const OptionRow& row : optionRows) {
            if (arg == row.name) {
                found = &row;
                // A missing value reads as an empty one, which every value check refuses.
                if (!row.value.empty() && i + 1 < argc) value = argv[++i];
                break;
            }
            if (!row.value.empty() && arg.size() > row.name.size() && arg.starts_with(row.name) &&
                arg[row.name.size()] == '=') {
                found = &row;
                value = arg.substr(row.name.size() + 1);
                break;
            }
        }
        if (found == nullptr) return mistake("unknown option: " + std::string(arg));
        if (std::optional<EarlyExit> exit = found->action(options, value, version)) return *exit;
    }
    if (options.plain && options.window) return mistake("--plain and --window cannot go together");
    // The game's text goes to standard output in a terminal and in plain text; a window
    // leaves it to the sound.
    if (options.wavPath == "-" && !options.window) {
        return mistake(
            "--wav - writes the sound to standard output, where the game's text goes: it goes only with "
            "--window (or name a file, such as --wav >(aplay))");
    }
    if (!options.continuePath.empty() && (!options.record.empty() || !options.replay.empty())) {
        return mistake("--continue keeps its own recording: it goes with neither --record nor --replay");
    }
    if (options.resume && (!options.continuePath.empty() || !options.record.empty() || !options.replay.empty())) {
        return mistake("--resume goes on with a kept game: it goes with none of --continue, --record, --replay");
    }
    if (options.noSave && (options.resume || !options.continuePath.empty())) {
        return mistake("--no-save keeps nothing: it goes with neither --continue nor --resume");
    }
    if (options.mcp && (options.plain || options.window || !options.record.empty() || !options.replay.empty() ||
                        !options.continuePath.empty() || options.resume)) {
        return mistake("--mcp goes alone: it plays no game on this terminal");
    }
    return options;
}

}  // namespace programs::command_line
