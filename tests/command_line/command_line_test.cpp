#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "case_name.h"
#include "programs/command_line/command_line.h"

namespace {

using programs::command_line::EarlyExit;
using programs::command_line::ProgramOptions;
using testing_support::CaseName;

constexpr const char* usage =
    "usage: quobb [--fast] [--mute] [--plain] [--window] [--skip-title] [--caps] [--volume N] [--speaker small|flat]"
    " [--wav FILE] [--record FILE] [--replay FILE] [--continue FILE] [--resume] [--no-save] [--mcp] [--help]"
    " [--version]\n";
const std::string badVolume = std::string("quobb: --volume takes a whole number from 0 to 100\n") + usage;
const std::string badSpeaker = std::string("quobb: --speaker takes small or flat\n") + usage;
const std::string badWav =
    std::string("quobb: --wav takes the name of the file to write, or - for standard output\n") + usage;
const std::string wavOnStdoutAlone =
    std::string(
        "quobb: --wav - writes the sound to standard output, where the game's text goes: it goes only with "
        "--window (or name a file, such as --wav >(aplay))\n") +
    usage;
std::string unknown(const std::string& arg) { return "quobb: unknown option: " + arg + "\n" + usage; }

// One command line: either the game starts with `options`, or the program stops with
// `status`, stdout starting with `out` and stderr reading `err` (each empty means nothing).
struct CommandLineCase {
    std::string name;
    std::vector<std::string> args;  // after the program's name
    std::optional<ProgramOptions> options;
    int status = 0;
    std::string out = {};
    std::string err = {};
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

std::variant<ProgramOptions, EarlyExit> parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"quobb"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return programs::command_line::parseCommandLine(static_cast<int>(argv.size()), argv.data(), "1.2.3");
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

// Given a command line, when it is parsed, then the game starts with the options it names,
// or the program stops with the right status and its message on the right stream.
TEST_P(CommandLine, StartsTheGameOrSaysWhyNot) {
    const CommandLineCase& c = GetParam();
    const auto parsed = parse(c.args);
    if (c.options) {
        ASSERT_TRUE(std::holds_alternative<ProgramOptions>(parsed)) << "stderr: " << std::get<EarlyExit>(parsed).err;
        const ProgramOptions& got = std::get<ProgramOptions>(parsed);
        EXPECT_EQ(got.fast, c.options->fast);
        EXPECT_EQ(got.mute, c.options->mute);
        EXPECT_EQ(got.plain, c.options->plain);
        EXPECT_EQ(got.window, c.options->window);
        EXPECT_EQ(got.volume, c.options->volume);
        EXPECT_EQ(got.flatSpeaker, c.options->flatSpeaker);
        EXPECT_EQ(got.record, c.options->record);
        EXPECT_EQ(got.replay, c.options->replay);
        EXPECT_EQ(got.mcp, c.options->mcp);
        EXPECT_EQ(got.skipTitle, c.options->skipTitle);
        EXPECT_EQ(got.wavPath, c.options->wavPath);
        EXPECT_EQ(got.caps, c.options->caps);
        EXPECT_EQ(got.continuePath, c.options->continuePath);
        EXPECT_EQ(got.resume, c.options->resume);
        EXPECT_EQ(got.noSave, c.options->noSave);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << "the game would have started";
    const EarlyExit& exit = std::get<EarlyExit>(parsed);
    EXPECT_EQ(exit.status, c.status);
    if (c.out.empty()) {
        EXPECT_EQ(exit.out, "");
    } else {
        EXPECT_TRUE(exit.out.starts_with(c.out)) << exit.out;
    }
    EXPECT_EQ(exit.err, c.err);
}

ProgramOptions with(void (*change)(ProgramOptions&)) {
    ProgramOptions o;
    change(o);
    return o;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, CommandLine, testing::Values(
    // The game starts.
    CommandLineCase{"Nothing",          {},                          ProgramOptions{}},
    CommandLineCase{"Fast",             {"--fast"},                  with([](ProgramOptions& o) { o.fast = true; })},
    CommandLineCase{"Mute",             {"--mute"},                  with([](ProgramOptions& o) { o.mute = true; })},
    CommandLineCase{"RecordAndReplay",  {"--replay", "a.rec", "--record=b.rec"},
                    with([](ProgramOptions& o) { o.replay = "a.rec"; o.record = "b.rec"; })},
    CommandLineCase{"Caps",             {"--caps", "--plain"},       with([](ProgramOptions& o) { o.caps = o.plain = true; })},
    CommandLineCase{"ContinueApart",    {"--continue", "save.rec"},  with([](ProgramOptions& o) { o.continuePath = "save.rec"; })},
    CommandLineCase{"ContinueJoined",   {"--continue=my game", "--window"},
                    with([](ProgramOptions& o) { o.continuePath = "my game"; o.window = true; })},
    CommandLineCase{"ContinueMissing",  {"--continue"},              std::nullopt, 2, "",
                    std::string("quobb: --continue takes the name of the file that keeps the game\n") + usage},
    CommandLineCase{"ContinueThenOption", {"--continue", "--caps"},  std::nullopt, 2, "",
                    std::string("quobb: --continue takes the name of the file that keeps the game\n") + usage},
    CommandLineCase{"ContinueAndReplay", {"--continue", "a", "--replay", "b"}, std::nullopt, 2, "",
                    std::string("quobb: --continue keeps its own recording: it goes with neither --record nor --replay\n") + usage},
    CommandLineCase{"ContinueAndRecord", {"--record", "b", "--continue", "a"}, std::nullopt, 2, "",
                    std::string("quobb: --continue keeps its own recording: it goes with neither --record nor --replay\n") + usage},
    CommandLineCase{"Resume",           {"--resume", "--window"},    with([](ProgramOptions& o) { o.resume = o.window = true; })},
    CommandLineCase{"NoSave",           {"--no-save"},               with([](ProgramOptions& o) { o.noSave = true; })},
    CommandLineCase{"ResumeAndContinue", {"--resume", "--continue", "a"}, std::nullopt, 2, "",
                    std::string("quobb: --resume goes on with a kept game: it goes with none of --continue, --record, --replay\n") + usage},
    CommandLineCase{"ResumeAndReplay",  {"--replay", "a", "--resume"}, std::nullopt, 2, "",
                    std::string("quobb: --resume goes on with a kept game: it goes with none of --continue, --record, --replay\n") + usage},
    CommandLineCase{"NoSaveAndResume",  {"--no-save", "--resume"},   std::nullopt, 2, "",
                    std::string("quobb: --no-save keeps nothing: it goes with neither --continue nor --resume\n") + usage},
    CommandLineCase{"NoSaveAndContinue", {"--continue", "a", "--no-save"}, std::nullopt, 2, "",
                    std::string("quobb: --no-save keeps nothing: it goes with neither --continue nor --resume\n") + usage},
    CommandLineCase{"McpAndResume",     {"--mcp", "--resume"},       std::nullopt, 2, "",
                    std::string("quobb: --mcp goes alone: it plays no game on this terminal\n") + usage},
    CommandLineCase{"McpAndContinue",   {"--mcp", "--continue", "a"}, std::nullopt, 2, "",
                    std::string("quobb: --mcp goes alone: it plays no game on this terminal\n") + usage},
    CommandLineCase{"Mcp",              {"--mcp"},                   with([](ProgramOptions& o) { o.mcp = true; })},
    CommandLineCase{"RecordWithoutFile", {"--record"},               std::nullopt, 2, "",
                    std::string("quobb: --record takes the name of a file to write\n") + usage},
    // An option where a file's name should be came too soon: no file named "--fast" is made or read.
    CommandLineCase{"RecordThenOption", {"--record", "--fast"},      std::nullopt, 2, "",
                    std::string("quobb: --record takes the name of a file to write\n") + usage},
    CommandLineCase{"ReplayThenOption", {"--replay", "--fast"},      std::nullopt, 2, "",
                    std::string("quobb: --replay takes the name of a recording\n") + usage},
    CommandLineCase{"McpWithAFrontEnd", {"--mcp", "--plain"},        std::nullopt, 2, "",
                    std::string("quobb: --mcp goes alone: it plays no game on this terminal\n") + usage},
    CommandLineCase{"Plain",            {"--plain"},                 with([](ProgramOptions& o) { o.plain = true; })},
    CommandLineCase{"AllThree",         {"--plain", "--mute", "--fast"},
                                        with([](ProgramOptions& o) { o.fast = o.mute = o.plain = true; })},
    CommandLineCase{"Window",           {"--window"},                with([](ProgramOptions& o) { o.window = true; })},
    CommandLineCase{"WindowFastMute",   {"--window", "--fast", "--mute"},
                                        with([](ProgramOptions& o) { o.window = o.fast = o.mute = true; })},
    CommandLineCase{"SkipTitle",        {"--skip-title"},            with([](ProgramOptions& o) { o.skipTitle = true; })},
    CommandLineCase{"SkipTitlePlainFast", {"--fast", "--skip-title", "--plain"},
                                        with([](ProgramOptions& o) { o.fast = o.skipTitle = o.plain = true; })},
    CommandLineCase{"VolumeApart",      {"--volume", "7"},           with([](ProgramOptions& o) { o.volume = 7; })},
    CommandLineCase{"VolumeJoined",     {"--volume=7"},              with([](ProgramOptions& o) { o.volume = 7; })},
    CommandLineCase{"VolumeNone",       {"--volume", "0"},           with([](ProgramOptions& o) { o.volume = 0; })},
    CommandLineCase{"VolumeFull",       {"--volume=100"},            with([](ProgramOptions& o) { o.volume = 100; })},
    CommandLineCase{"LastVolumeWins",   {"--volume", "10", "--volume=20"}, with([](ProgramOptions& o) { o.volume = 20; })},
    CommandLineCase{"Repeated",         {"--fast", "--fast"},        with([](ProgramOptions& o) { o.fast = true; })},
    // Help and version go to stdout with status 0, and stop at once.
    CommandLineCase{"Help",             {"--help"},                  {}, 0, std::string(usage) + "QUOBB VELDRAKE, a text adventure"},
    CommandLineCase{"ShortHelp",        {"-h"},                      {}, 0, std::string(usage) + "QUOBB VELDRAKE, a text adventure"},
    CommandLineCase{"Version",          {"--version"},               {}, 0, "quobb 1.2.3\n"},
    CommandLineCase{"HelpBeforeAMistake", {"--help", "--bogus"},     {}, 0, usage},
    CommandLineCase{"HelpAfterOptions", {"--fast", "--volume", "3", "-h"}, {}, 0, usage},
    // Bad values: status 2, the reason and the usage on stderr, nothing on stdout.
    CommandLineCase{"VolumeMissing",    {"--volume"},                {}, 2, "", badVolume},
    CommandLineCase{"VolumeTooLoud",    {"--volume", "101"},         {}, 2, "", badVolume},
    CommandLineCase{"VolumeNegative",   {"--volume", "-1"},          {}, 2, "", badVolume},
    CommandLineCase{"VolumeNotANumber", {"--volume", "x"},           {}, 2, "", badVolume},
    CommandLineCase{"VolumeEmpty",      {"--volume="},               {}, 2, "", badVolume},
    CommandLineCase{"VolumeWithSign",   {"--volume", "+5"},          {}, 2, "", badVolume},
    CommandLineCase{"VolumeTrailing",   {"--volume=5x"},             {}, 2, "", badVolume},
    CommandLineCase{"VolumeFraction",   {"--volume", "5.5"},         {}, 2, "", badVolume},
    CommandLineCase{"VolumeThenOption", {"--volume", "--fast"},      {}, 2, "", badVolume},
    CommandLineCase{"VolumeHuge",       {"--volume", "99999999999999999999"}, {}, 2, "", badVolume},
    CommandLineCase{"SpeakerFlat",      {"--speaker", "flat"},       with([](ProgramOptions& o) { o.flatSpeaker = true; })},
    CommandLineCase{"SpeakerJoined",    {"--speaker=flat"},          with([](ProgramOptions& o) { o.flatSpeaker = true; })},
    CommandLineCase{"SpeakerSmall",     {"--speaker=flat", "--speaker", "small"}, ProgramOptions{}},
    CommandLineCase{"SpeakerMissing",   {"--speaker"},               {}, 2, "", badSpeaker},
    CommandLineCase{"SpeakerUnknown",   {"--speaker", "big"},        {}, 2, "", badSpeaker},
    CommandLineCase{"SpeakerUpperCase", {"--speaker=FLAT"},          {}, 2, "", badSpeaker},
    CommandLineCase{"WavApart",         {"--wav", "game.wav"},       with([](ProgramOptions& o) { o.wavPath = "game.wav"; })},
    CommandLineCase{"WavJoined",        {"--wav=a b.wav", "--fast"}, with([](ProgramOptions& o) { o.wavPath = "a b.wav"; o.fast = true; })},
    CommandLineCase{"WavMissing",       {"--wav"},                   {}, 2, "", badWav},
    CommandLineCase{"WavEmpty",         {"--wav="},                  {}, 2, "", badWav},
    CommandLineCase{"WavThenOption",    {"--wav", "--fast"},         {}, 2, "", badWav},
    // Standard output: only a window leaves it to the sound.
    // (assign: GCC 12 at -O3 warns falsely, -Wrestrict, on a one-letter string's =.)
    CommandLineCase{"WavToStdoutInAWindow", {"--window", "--wav", "-"}, with([](ProgramOptions& o) { o.window = true; o.wavPath.assign(1, '-'); })},
    CommandLineCase{"WavToStdoutJoined", {"--wav=-", "--window", "--fast"},
                                        with([](ProgramOptions& o) { o.window = o.fast = true; o.wavPath.assign(1, '-'); })},
    CommandLineCase{"WavToStdoutAlone", {"--wav", "-"},              {}, 2, "", wavOnStdoutAlone},
    CommandLineCase{"WavToStdoutPlain", {"--plain", "--wav", "-"},   {}, 2, "", wavOnStdoutAlone},
    CommandLineCase{"WavToStdoutMcp",   {"--mcp", "--wav", "-"},     {}, 2, "", wavOnStdoutAlone},
    // A window and plain text at once: status 2.
    CommandLineCase{"PlainAndWindow",   {"--window", "--plain"},     {}, 2, "",
                                        std::string("quobb: --plain and --window cannot go together\n") + usage},
    // Stray arguments: status 2, named on stderr with the usage.
    CommandLineCase{"Word",             {"play"},                    {}, 2, "", unknown("play")},
    CommandLineCase{"AfterAnOption",    {"--fast", "extra"},         {}, 2, "", unknown("extra")},
    CommandLineCase{"MistakeBeforeHelp", {"--bogus", "--help"},      {}, 2, "", unknown("--bogus")},
    CommandLineCase{"UpperCase",        {"--FAST"},                  {}, 2, "", unknown("--FAST")},
    CommandLineCase{"SkipTitleWithAValue", {"--skip-title=1"},       {}, 2, "", unknown("--skip-title=1")},
    CommandLineCase{"SkipTitleAbridged", {"--skip"},                 {}, 2, "", unknown("--skip")},
    CommandLineCase{"ValueOnAFlag",     {"--fast=1"},                {}, 2, "", unknown("--fast=1")},
    CommandLineCase{"VolumePrefix",     {"--volumes=5"},             {}, 2, "", unknown("--volumes=5")},
    CommandLineCase{"ShortFlag",        {"-f"},                      {}, 2, "", unknown("-f")},
    CommandLineCase{"Dash",             {"-"},                       {}, 2, "", unknown("-")},
    CommandLineCase{"DoubleDash",       {"--"},                      {}, 2, "", unknown("--")},
    CommandLineCase{"EmptyArgument",    {""},                        {}, 2, "", unknown("")}),
    CaseName{});
// clang-format on

// Given --help, when it is parsed, then stdout holds the usage line, a line for every option
// and then every verb, each text in one column; an option too long for the column stands on
// a line of its own.
TEST(CommandLineHelp, ListsEveryOptionAndVerbInOneColumn) {
    const auto parsed = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    EXPECT_EQ(std::get<EarlyExit>(parsed).out,
              std::string(usage) +
                  "QUOBB VELDRAKE, a text adventure for an 80x25 colour screen.\n"
                  "\n"
                  "  --fast        virtual time: no waits and no sound (for testing and replays)\n"
                  "  --mute        no sound; the game keeps its pace\n"
                  "  --plain       plain text lines on stdout, no terminal control (also used\n"
                  "                whenever stdin or stdout is not a terminal)\n"
                  "  --window      the 80x25 screen in a window of its own, as the old machine\n"
                  "                drew it (F11 or Alt+Enter: full screen; Ctrl+Q: quit)\n"
                  "  --skip-title  no title: the game starts in the first room\n"
                  "  --caps        Caps Lock on: letters typed are taken as upper case\n"
                  "  --volume N    loudness of the music, 0 to 100 (default 50)\n"
                  "  --speaker small|flat\n"
                  "                how the tones sound: small (the default) like a small\n"
                  "                speaker, flat the exact square waves\n"
                  "  --wav FILE    also write all the sound to FILE, a 48 kHz mono WAV on the\n"
                  "                game's clock (with --fast too, at once); - is standard output,\n"
                  "                with --window only\n"
                  "  --record FILE writes every key and its time to FILE, to be replayed\n"
                  "  --replay FILE plays the keys of a recording in place of the keyboard, at\n"
                  "                its pace (at once with --fast)\n"
                  "  --continue FILE\n"
                  "                keeps the game in FILE: a game saved there is played again at\n"
                  "                once and goes on from where it stopped; every key is saved\n"
                  "  --resume      goes on with the last game kept by the terminal or the window\n"
                  "                (they keep the game in progress, as --continue does)\n"
                  "  --no-save     the terminal and the window keep nothing of this game\n"
                  "  --mcp         a Model Context Protocol server on stdin and stdout, for\n"
                  "                programs that play (the other options are not used)\n"
                  "  --help        this text\n"
                  "  --version     the version\n"
                  "\n"
                  "Commands in upper case (or --caps); an unknown one: no answer, the > again:\n"
                  "  N S E W U D   go that way (NORTH, SOUTH, EAST, WEST, UP, DOWN too)\n"
                  "  L  LOOK       show the room and what lies in it again\n"
                  "  TAKE x        pick up the thing named x, as the room names it\n"
                  "  DROP x        put down something you carry\n"
                  "  EXAMINE x     look closely at something you carry\n"
                  "  INV           list what you carry\n"
                  "  PUT x ON y    fix one thing you carry onto another\n"
                  "  WEAR x        put something on\n"
                  "  REMOVE x      take something off, or off what it is on\n"
                  "  GAS x         fill something up, where there is gas to be had\n"
                  "  DEPOSIT x     feed a valuable into the machine, downstairs\n"
                  "  WIN           claim your win, once the machine says 100 points\n");
}

}  // namespace
